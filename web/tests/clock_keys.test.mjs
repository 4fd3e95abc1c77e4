// The page's scripts' clock (site/run_clock.js) and the keys found in a script (site/keys.js),
// on a clock that moves only when told.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { keyName, scriptKeys } from '../site/keys.js';
import { RunClock, runInStep, Slice } from '../site/run_clock.js';

function fakeClock() {
  const real = { ms: 1000 };
  return { real, clock: new RunClock(() => real.ms) };
}

test('after a stall the scripts see every tick, and are back in step at the end of it', () => {
  const { real, clock } = fakeClock();
  clock.restart();
  real.ms += 1000; // the page did nothing for a second
  const seen = [];
  const end = runInStep(() => {
    seen.push(clock.scripts);
    return Slice.waiting;
  }, clock, 8);
  assert.equal(end, Slice.waiting);
  assert.equal(seen.length, 100);
  assert.ok(seen.every((t, i) => t === 1010 + 10 * i), 'one tick per slice');
  assert.equal(clock.behind(), 0);
});

test('a slice that takes longer than a tick moves the clock by what it took', () => {
  const { real, clock } = fakeClock();
  clock.restart();
  real.ms += 100;
  const seen = [];
  runInStep(() => {
    seen.push(clock.scripts);
    real.ms += 30; // a slow device
    return Slice.waiting;
  }, clock, 1000);
  assert.deepEqual(seen.slice(0, 3), [1010, 1040, 1070]);
});

test('in step, a loop pass or a wait ends the turn; out of statements goes on; the budget ends it', () => {
  const { real, clock } = fakeClock();
  clock.restart();
  for (const [ends, slices] of [[[Slice.pass], 1], [[Slice.limit, Slice.limit, Slice.waiting], 3], [[Slice.ended], 1]]) {
    real.ms += 10;
    let n = 0;
    runInStep(() => ends[n++], clock, 8);
    assert.equal(n, slices, ends.join());
  }
  let n = 0;
  runInStep(() => {
    ++n;
    real.ms += 3;
    return Slice.limit; // a script that never waits
  }, clock, 8);
  assert.equal(n, 3);
});

test('paused time is left out, and Advance one tick moves the clock by one tick', () => {
  const { real, clock } = fakeClock();
  clock.restart();
  real.ms += 7; // a slice had not yet caught up this when the pause came
  clock.pause();
  real.ms += 5000;
  assert.equal(clock.target(), 1000);
  clock.advance(10);
  runInStep(() => Slice.waiting, clock, 8);
  assert.equal(clock.scripts, 1010);
  clock.resume();
  real.ms += 20;
  assert.equal(clock.target(), 1030);
});

test('a quiet stretch is left out: the next slice sees its end, a key ends it where the clock stands', () => {
  const { real, clock } = fakeClock();
  clock.restart();
  const seen = [];
  const slice = () => {
    seen.push(clock.scripts);
    return Slice.waiting;
  };
  clock.quietUntil = 1500; // the run waits until 1500
  real.ms += 300;
  assert.equal(clock.current(), 1300, 'the clock as the page shows it moves on');
  assert.equal(clock.behind(), 0);
  assert.ok(clock.inStep(), 'no slice is due yet');
  real.ms += 250; // the page woke late: the slices before 1500 are left out
  runInStep(slice, clock, 8);
  assert.deepEqual(seen, [1500, 1510, 1520, 1530, 1540, 1550]);
  // A key at 1800 ends a stretch to 2500: the next slice sees 1800.
  clock.quietUntil = 2500;
  real.ms += 250;
  clock.wake();
  seen.length = 0;
  runInStep(slice, clock, 8);
  assert.deepEqual(seen, [1800]);
  // A pause in a quiet stretch leaves none of the stretch out.
  clock.quietUntil = 3000;
  real.ms += 400;
  clock.pause();
  real.ms += 5000;
  assert.equal(clock.target(), 2200);
  clock.resume();
  seen.length = 0;
  real.ms += 800;
  runInStep(slice, clock, 8);
  assert.deepEqual(seen, [3000]);
});

test('the key bar offers Space, Enter and Esc, then the keys of the script\'s key lists', () => {
  const names = (text) => scriptKeys(text).map(keyName);
  const cases = [
    ['jmp=KS,0 20', ['Space', 'Enter', 'Esc']],
    ['{=KAs,1 } =@1,KF12T3 =@2,Kq ', ['Space', 'Enter', 'Esc', 'S', 'F12', 'Tab', '3', 'Q']],
    ['=@1,KBF2,', ['Space', 'Enter', 'Esc', 'Backspace', 'F2']],
    ['OK then Kx', ['Space', 'Enter', 'Esc', 'X']], // the K of "OK" starts no list
    ['', ['Space', 'Enter', 'Esc']],
  ];
  for (const [text, want] of cases) assert.deepEqual(names(text), want, text);
});
