// The page's saved states: snapshots of runs (RunDriver's binary form), kept in IndexedDB under
// the SHA-256 of the scenario file they belong to, so that each file lists only its own.
import { ObjectStore, request } from './object_store.js';

const kDatabase = 'rkora-states';
const kStore = 'states';

export class SavedStates {
  constructor() {
    this.db = new ObjectStore(kDatabase, kStore, (db) => {
      const store = db.createObjectStore(kStore, { keyPath: 'id', autoIncrement: true });
      store.createIndex('sha256', 'sha256');
    });
  }

  run(mode, work) {
    return this.db.transaction(mode, work);
  }

  // Keeps a state: { sha256, name, time (ms of run time), bytes }; gives its id.
  add(state) {
    return this.run('readwrite', (store) => request(store.add({ ...state, savedAt: Date.now() })));
  }

  // The states of one scenario file, the newest first (without their bytes).
  async list(sha256) {
    const all = await this.run('readonly', (store) => request(store.index('sha256').getAll(sha256)));
    return all.map(({ bytes, ...entry }) => ({ ...entry, size: bytes.length })).sort((a, b) => b.savedAt - a.savedAt);
  }

  async get(id) {
    return (await this.run('readonly', (store) => request(store.get(id)))) ?? null;
  }

  remove(id) {
    return this.run('readwrite', (store) => request(store.delete(id)));
  }
}
