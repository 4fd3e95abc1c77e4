// The little of WASI (preview 1) that the engine's modules use: writing to standard output and
// error (the C library's stdio), and the calls its start-up makes. There are no files, no clock
// and no environment: the engine gets those from its host through its own imports.
const ERRNO_SUCCESS = 0;
const ERRNO_BADF = 8;
const ERRNO_SPIPE = 70;

export class WasiExit extends Error {
  constructor(code) {
    super(`exit ${code}`);
    this.code = code;
  }
}

// `write(fd, bytes)` receives what the module writes to fd 1 or 2 (a copy it may keep).
export function wasiImports(getMemory, write) {
  const view = () => new DataView(getMemory().buffer);
  return {
    fd_write(fd, iovs, iovsLength, writtenAt) {
      if (fd !== 1 && fd !== 2) return ERRNO_BADF;
      const memory = getMemory();
      const data = view();
      let total = 0;
      for (let i = 0; i < iovsLength; ++i) {
        const base = data.getUint32(iovs + 8 * i, true);
        const length = data.getUint32(iovs + 8 * i + 4, true);
        if (length > 0) write(fd, new Uint8Array(memory.buffer, base, length).slice());
        total += length;
      }
      data.setUint32(writtenAt, total, true);
      return ERRNO_SUCCESS;
    },
    // Standard output and error are neither terminals nor files: the C library buffers them
    // fully, so that a trace is written in large pieces.
    fd_fdstat_get(fd, statAt) {
      if (fd > 2) return ERRNO_BADF;
      const data = view();
      data.setUint8(statAt, 0);  // filetype unknown
      data.setUint16(statAt + 2, 0, true);
      data.setBigUint64(statAt + 8, 0xffffffffn, true);
      data.setBigUint64(statAt + 16, 0n, true);
      return ERRNO_SUCCESS;
    },
    fd_seek() {
      return ERRNO_SPIPE;
    },
    fd_close() {
      return ERRNO_SUCCESS;
    },
    proc_exit(code) {
      throw new WasiExit(code);
    },
  };
}
