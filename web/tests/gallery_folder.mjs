// A folder of generated scenarios for `rks gallery`: scenes of coloured boxes of different
// lengths, some in subfolders, most with a sidecar NAME.json, every seventh waiting for Space,
// every eleventh not a scenario at all.
//   node web/tests/gallery_folder.mjs FOLDER COUNT
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { imageBank, scenario, script, soundBank } from './scenario.mjs';

const authors = ['Aoi', 'Kenji', 'Mika', 'Ryo', 'Sora'];
const tagSets = [['night', 'town'], ['sea'], ['night', 'space'], ['forest', 'music'], []];

// A palette of 256 colours that differ, as palette 0.
function palette() {
  const colours = [];
  for (let i = 0; i < 256; ++i) colours.push((i * 37) & 0xff, (i * 91 + 40) & 0xff, (255 - i) & 0xff);
  return imageBank([{ start: 0, colours }]);
}

// Scene i: `boxes` boxes drawn one a step, each in a colour of its own, then an end.
function sceneScript(i) {
  const boxes = 3 + (i % 9);
  const step = 5 + (i % 4) * 5; // ticks between boxes
  let body = `pal0 wsize0,0,320,200 box0,0,320,200,${i % 256} disp0 `;
  for (let b = 0; b < boxes; ++b) {
    const colour = (i * 13 + b * 29) % 256;
    body += `box${(b * 23) % 280},${(b * 17) % 160},${30 + b * 4},${20 + b * 3},${colour} disp0 tc t${step} `;
  }
  if (i % 7 === 3) body = `${body}#1 jmp=KS,1 2 t1c jmp1 #2 box0,0,40,40,1 disp0 `;
  return `${body}\\`;
}

export function galleryScenario(i) {
  if (i % 11 === 5) return Uint8Array.from([0x52, 0x4b, 0x58, 0, 0, 0, 0, 0, 0, 0]);
  return scenario(script(['pics.nak', 'sounds.pkn'], sceneScript(i)), [palette(), soundBank([new Array(800).fill(0x10)])]);
}

export function galleryName(i) {
  const name = `scene${String(i).padStart(4, '0')}.rks`;
  return i % 3 === 2 ? `more/${name}` : name;
}

export function gallerySidecar(i) {
  if (i % 5 === 4) return null; // no sidecar: the file's name is the title
  return {
    title: `Scene ${i}${i % 2 === 0 ? ' at night' : ' by the sea'}`,
    author: authors[i % authors.length],
    year: 1995 + (i % 10),
    description: `Boxes of colour, ${3 + (i % 9)} of them`,
    tags: tagSets[i % tagSets.length],
    language: 'ja',
  };
}

export function writeGalleryFolder(folder, count) {
  for (let i = 0; i < count; ++i) {
    const path = join(folder, galleryName(i));
    mkdirSync(join(path, '..'), { recursive: true });
    writeFileSync(path, galleryScenario(i));
    const sidecar = gallerySidecar(i);
    if (sidecar !== null) writeFileSync(path.replace(/\.rks$/, '.json'), JSON.stringify(sidecar));
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  writeGalleryFolder(process.argv[2], Number(process.argv[3] ?? 100));
}
