// The page's recent files: the last eight scenarios opened from this device, their bytes kept in
// IndexedDB under their SHA-256 (the same file opened twice, or under two names, is one entry,
// and a file is known by what it holds, not by where it was).
import { ObjectStore, request } from './object_store.js';

const kDatabase = 'rkora';
const kStore = 'recent';
export const kRecentFiles = 8;

async function sha256(blob) {
  const digest = await crypto.subtle.digest('SHA-256', await blob.arrayBuffer());
  return Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0')).join('');
}

export class RecentFiles {
  constructor() {
    this.db = new ObjectStore(kDatabase, kStore, (db) => db.createObjectStore(kStore, { keyPath: 'hash' }));
  }

  transaction(mode, work) {
    return this.db.transaction(mode, work);
  }

  // The entries, the most recent first: { hash, name, size, openedAt }.
  async list() {
    const all = await this.transaction('readonly', (store) => request(store.getAll()));
    return all.sort((a, b) => b.openedAt - a.openedAt)
      .map(({ hash, name, size, openedAt }) => ({ hash, name, size, openedAt }));
  }

  // Keeps `blob` as the most recent file; the oldest beyond eight are let go.
  async remember(name, blob) {
    const hash = await sha256(blob);
    const bytes = new Blob([await blob.arrayBuffer()]);
    const entry = { hash, name, size: blob.size, openedAt: Date.now(), bytes };
    const kept = await this.transaction('readwrite', async (store) => {
      await request(store.put(entry));
      return request(store.getAll());
    });
    const old = kept.sort((a, b) => b.openedAt - a.openedAt).slice(kRecentFiles);
    if (old.length > 0) {
      await this.transaction('readwrite', (store) => Promise.all(old.map((e) => request(store.delete(e.hash)))));
    }
    return hash;
  }

  async bytes(hash) {
    const entry = await this.transaction('readonly', (store) => request(store.get(hash)));
    return entry?.bytes ?? null;
  }

  remove(hash) {
    return this.transaction('readwrite', (store) => request(store.delete(hash)));
  }

  clear() {
    return this.transaction('readwrite', (store) => request(store.clear()));
  }
}
