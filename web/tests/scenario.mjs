// Scenario files built in code for the browser build's tests: a script (CR LF lines), an image
// bank of palettes and a sound bank, framed as the player reads them.
const ascii = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0) & 0xff);

function u16(v) {
  return [v & 0xff, (v >> 8) & 0xff];
}
function u32(v) {
  return [v & 0xff, (v >>> 8) & 0xff, (v >>> 16) & 0xff, (v >>> 24) & 0xff];
}

// "RKORA 1 0", the section list, then the body as given (end it with a backslash).
export function script(sections, body) {
  return `RKORA 1 0\r\n.\r\n${sections.map((s) => `${s}\r\n`).join('')}.\r\n.\r\n${body}`;
}

// An image bank of palettes: [{ start, colours: [r, g, b, ...] }] (start is the byte offset
// into the colour table, three per entry).
export function imageBank(palettes = []) {
  const b = [...ascii('NAK'), ...new Array(37).fill(0), ...u16(0)];
  for (const { start, colours } of palettes) b.push(0, ...u16(0), ...u16(start), ...u16(colours.length), ...colours);
  return Uint8Array.from(b);
}

// A sound bank of signed 8-bit PCM clips (sample type 0).
export function soundBank(clips = []) {
  const b = [...ascii('PKN'), ...new Array(37).fill(0)];
  for (const samples of clips) b.push(0, ...new Array(18).fill(0), ...u32(samples.length), ...samples);
  return Uint8Array.from(b);
}

export function scenario(text, sections = []) {
  const b = [...ascii('RKS\0\0\0\0\0'), ...u16(text.length), ...ascii(text)];
  for (const data of sections) b.push(...u32(data.length), ...data);
  return Uint8Array.from(b);
}

// A script with a palette bank and one sound bank of the given clips.
export function withBanks(body, clips = [new Array(1654).fill(0x10)]) {
  return scenario(script(['pics.nak', 'sounds.pkn'], body), [
    imageBank([{ start: 30, colours: [100, 50, 25, 7, 8, 9] }]),
    soundBank(clips),
  ]);
}
