// One IndexedDB object store, opened on first use: what the page keeps on this device (recent
// files, saved states) goes through it.

// The result of an IndexedDB request, as a promise.
export function request(r) {
  return new Promise((resolve, reject) => {
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });
}

export class ObjectStore {
  // `create(database)` makes the store when the database is new.
  constructor(database, store, create) {
    this.name = database;
    this.store = store;
    this.create = create;
    this.database = null;
  }

  open() {
    this.database ??= new Promise((resolve, reject) => {
      const r = indexedDB.open(this.name, 1);
      r.onupgradeneeded = () => this.create(r.result);
      r.onsuccess = () => resolve(r.result);
      r.onerror = () => reject(r.error);
    });
    return this.database;
  }

  // Runs `work(store)` in one transaction of `mode`; gives its result once the transaction is
  // complete.
  async transaction(mode, work) {
    const db = await this.open();
    const tx = db.transaction(this.store, mode);
    const done = new Promise((resolve, reject) => {
      tx.oncomplete = resolve;
      tx.onerror = () => reject(tx.error);
      tx.onabort = () => reject(tx.error);
    });
    const result = await work(tx.objectStore(this.store));
    await done;
    return result;
  }
}
