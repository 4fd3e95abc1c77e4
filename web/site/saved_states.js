// The page's saved states: snapshots of runs (RunDriver's binary form), kept in IndexedDB under
// the SHA-256 of the scenario file they belong to, so that each file lists only its own.
const kDatabase = 'rkora-states';
const kStore = 'states';

function request(r) {
  return new Promise((resolve, reject) => {
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });
}

export class SavedStates {
  constructor() {
    this.database = null;
  }

  open() {
    this.database ??= new Promise((resolve, reject) => {
      const r = indexedDB.open(kDatabase, 1);
      r.onupgradeneeded = () => {
        const store = r.result.createObjectStore(kStore, { keyPath: 'id', autoIncrement: true });
        store.createIndex('sha256', 'sha256');
      };
      r.onsuccess = () => resolve(r.result);
      r.onerror = () => reject(r.error);
    });
    return this.database;
  }

  async run(mode, work) {
    const db = await this.open();
    const tx = db.transaction(kStore, mode);
    const done = new Promise((resolve, reject) => {
      tx.oncomplete = resolve;
      tx.onerror = () => reject(tx.error);
      tx.onabort = () => reject(tx.error);
    });
    const result = await work(tx.objectStore(kStore));
    await done;
    return result;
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
