// Keys: KeyboardEvent.code onto the virtual-key codes the scripts test (platform/platform.h),
// the keys' names, and the keys a script can test, found from the key lists ("K" terms) in its
// text, for the key bar of a touch screen.

export const vk = Object.freeze({
  backspace: 0x08, tab: 0x09, enter: 0x0d, escape: 0x1b, space: 0x20,
  letterA: 0x41, numpad0: 0x60, f1: 0x70,
});

export function virtualKey(code) {
  let m;
  if ((m = /^Key([A-Z])$/.exec(code))) return vk.letterA + m[1].charCodeAt(0) - 65;
  if ((m = /^Digit([0-9])$/.exec(code))) return 0x30 + Number(m[1]);
  if ((m = /^Numpad([0-9])$/.exec(code))) return vk.numpad0 + Number(m[1]);
  if ((m = /^F([0-9]{1,2})$/.exec(code)) && Number(m[1]) >= 1 && Number(m[1]) <= 12) {
    return vk.f1 + Number(m[1]) - 1;
  }
  switch (code) {
    case 'Escape': return vk.escape;
    case 'Space': return vk.space;
    case 'Enter':
    case 'NumpadEnter': return vk.enter;
    case 'Tab': return vk.tab;
    case 'Backspace': return vk.backspace;
    default: return -1;
  }
}

// The name a key's button carries: "Space", "Enter", "Esc", "A", "1" (the keypad's), "F1".
export function keyName(code) {
  switch (code) {
    case vk.space: return 'Space';
    case vk.enter: return 'Enter';
    case vk.escape: return 'Esc';
    case vk.tab: return 'Tab';
    case vk.backspace: return 'Backspace';
    default:
      if (code >= vk.letterA && code < vk.letterA + 26) return String.fromCharCode(code);
      if (code >= vk.numpad0 && code < vk.numpad0 + 10) return String(code - vk.numpad0);
      if (code >= vk.f1 && code < vk.f1 + 12) return `F${code - vk.f1 + 1}`;
      return `Key ${code}`;
  }
}

// The keys every key bar has, first.
export const kAlwaysOffered = Object.freeze([vk.space, vk.enter, vk.escape]);

const isLetter = (c) => (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
const isDigit = (c) => c >= '0' && c <= '9';

// The virtual keys the key lists of `text` test, Space, Enter and Esc first, then in the order
// the script first names them. A "K" inside a word (as in "OK") starts no list.
export function scriptKeys(text) {
  const keys = new Set(kAlwaysOffered);
  for (let at = text.indexOf('K'); at >= 0; at = text.indexOf('K', at + 1)) {
    if (at > 0 && isLetter(text[at - 1])) continue;
    for (let i = at + 1; i < text.length; ++i) {
      const c = text[i];
      if (c === ',' || c <= ' ') break;
      if (c === 'A') {
        keys.add(vk.space).add(vk.enter);
      } else if (c === 'S') {
        keys.add(vk.space);
      } else if (c === 'R') {
        keys.add(vk.enter);
      } else if (c === 'T') {
        keys.add(vk.tab);
      } else if (c === 'B') {
        keys.add(vk.backspace);
      } else if (c === 'F') {
        let digits = '';
        while (isDigit(text[i + 1] ?? '')) digits += text[++i];
        const n = Number(digits);
        if (n >= 1 && n <= 12) keys.add(vk.f1 + n - 1);
      } else if (isDigit(c)) {
        keys.add(vk.numpad0 + Number(c));
      } else if (c >= 'a' && c <= 'z') {
        keys.add(vk.letterA + c.charCodeAt(0) - 97);
      }
    }
  }
  return [...keys];
}
