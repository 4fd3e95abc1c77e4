// The gallery's index: catalogue.json (written by `rks gallery`) as a grid of entries, searched
// in the page. Several words narrow the list (each must be in the title, author, description or
// tags); a tag keeps the entries that carry it; the sort orders by title, year, length or size.
// The entries are made once and only shown, hidden and reordered after that, so that a search of
// hundreds answers at once.
const $ = (id) => document.getElementById(id);

export function lengthText(entry) {
  if (entry.state === 'fails') return '\u2014';
  if (entry.lengthMs === null) return entry.waitsForKeys ? 'waits for keys' : 'runs on';
  const seconds = entry.lengthMs / 1000;
  const minutes = Math.floor(seconds / 60);
  return `${minutes}:${(seconds - minutes * 60).toFixed(1).padStart(4, '0')}`;
}

function sizeText(bytes) {
  return bytes < 1024 * 1024 ? `${Math.max(1, Math.round(bytes / 1024))} KiB` : `${(bytes / 1048576).toFixed(1)} MiB`;
}

const stateText = { plays: 'plays', repairs: 'plays with repairs', fails: 'does not load' };

// The address of an entry's player page.
export const playerPage = (entry) => `play.html?${new URLSearchParams({ file: `files/${entry.path}` })}`;

function makeEntry(entry) {
  const card = document.createElement('a');
  card.className = 'entry';
  card.href = playerPage(entry);
  const img = document.createElement('img');
  img.src = entry.thumb;
  img.width = entry.thumbWidth;
  img.height = entry.thumbHeight;
  img.loading = 'lazy';
  img.decoding = 'async';
  img.alt = '';
  card.style.setProperty('--ratio', `${entry.thumbWidth} / ${entry.thumbHeight}`);
  const text = document.createElement('span');
  text.className = 'text';
  const title = document.createElement('span');
  title.className = 'title';
  title.textContent = entry.title;
  text.append(title);
  const who = [entry.author, entry.year].filter((s) => s !== '').join(', ');
  if (who !== '') text.append(Object.assign(document.createElement('span'), { className: 'who', textContent: who }));
  const facts = document.createElement('span');
  facts.className = 'facts';
  facts.textContent = `${lengthText(entry)} \u00b7 ${sizeText(entry.size)} `;
  const state = document.createElement('span');
  state.className = `state ${entry.state}`;
  state.textContent = entry.state === 'plays' ? '' : stateText[entry.state];
  facts.append(state);
  text.append(facts);
  if (entry.tags.length > 0) {
    text.append(Object.assign(document.createElement('span'), { className: 'tags', textContent: entry.tags.join(' \u00b7 ') }));
  }
  const report = [...entry.messages.map(([t, c]) => `${t} (${c})`), ...entry.notes];
  card.title = [entry.path, entry.description, stateText[entry.state], ...report].filter((s) => s !== '').join('\n');
  card.append(img, text);
  return card;
}

const sorts = {
  title: (a, b) => a.entry.title.localeCompare(b.entry.title, undefined, { numeric: true }),
  year: (a, b) => (a.entry.year || '\uffff').localeCompare(b.entry.year || '\uffff') || sorts.title(a, b),
  length: (a, b) => (a.entry.lengthMs ?? Infinity) - (b.entry.lengthMs ?? Infinity) || sorts.title(a, b),
  size: (a, b) => a.entry.size - b.entry.size || sorts.title(a, b),
};

async function main() {
  const response = await fetch('catalogue.json');
  const catalogue = await response.json();
  const items = catalogue.map((entry) => ({
    entry,
    card: makeEntry(entry),
    words: [entry.title, entry.author, entry.description, ...entry.tags].join('\n').toLowerCase(),
  }));
  const tags = [...new Set(catalogue.flatMap((e) => e.tags))].sort((a, b) => a.localeCompare(b));
  $('tag').append(...tags.map((t) => Object.assign(document.createElement('option'), { value: t, textContent: t })));
  let order = '';
  const show = () => {
    const words = $('search').value.toLowerCase().split(/\s+/).filter((w) => w !== '');
    const tag = $('tag').value;
    let shown = 0;
    for (const item of items) {
      const match = (tag === '' || item.entry.tags.includes(tag)) && words.every((w) => item.words.includes(w));
      item.card.hidden = !match;
      shown += match ? 1 : 0;
    }
    if ($('sort').value !== order) {
      order = $('sort').value;
      $('entries').append(...items.slice().sort(sorts[order]).map((i) => i.card));
    }
    $('count').textContent = `${shown} of ${items.length}`;
    $('none').hidden = shown > 0;
  };
  $('search').addEventListener('input', show);
  $('tag').addEventListener('change', show);
  $('sort').addEventListener('change', show);
  // A search in the address (?q=) is the search the index opens with.
  const params = new URLSearchParams(location.search);
  $('search').value = params.get('q') ?? '';
  show();
  document.body.dataset.ready = 'true';
  navigator.serviceWorker?.register('sw.js').catch(() => {});
}

main().catch((error) => {
  $('count').textContent = `The gallery could not be read: ${error.message}`;
  console.error(error);
});
