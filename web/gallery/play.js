// A gallery's player page: play.html?file=files/NAME.rks (&args=) plays one scenario on
// <rkora-player>, with what the catalogue says of it and a link to share.
import './rkora-player.js';

const $ = (id) => document.getElementById(id);
const params = new URLSearchParams(location.search);
const file = params.get('file') ?? '';
const player = $('player');

if (params.get('args')) player.setAttribute('args', params.get('args'));
if (file !== '') player.setAttribute('src', file);

$('copy-link').addEventListener('click', async () => {
  const link = location.href;
  try {
    await navigator.clipboard.writeText(link);
    $('count').textContent = 'Link copied';
  } catch {
    $('count').textContent = link;
  }
  $('copy-link').dataset.link = link;
  player.focus();
});

player.addEventListener('ready', () => (document.body.dataset.ready = 'true'));

async function describe() {
  const catalogue = await (await fetch('catalogue.json')).json();
  const entry = catalogue.find((e) => `files/${e.path}` === file);
  if (entry === undefined) return;
  document.title = entry.title;
  $('title').textContent = entry.title;
  const who = [entry.author, entry.year].filter((s) => s !== '').join(', ');
  $('about').textContent = [who, entry.description, entry.tags.join(' \u00b7 ')].filter((s) => s !== '').join(' \u2014 ');
}

describe().catch(() => {});
navigator.serviceWorker?.register('sw.js').catch(() => {});
