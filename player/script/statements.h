// The statement groups that RunTick dispatches to, and how a statement hands control back.
//
// Each function is entered with the cursor just past the keyword letters that recognition
// (statement_table.h) consumed, or, for the statements marked "on", on its keyword's last byte;
// it leaves the cursor where execution goes on. `start` is the keyword's first byte.
#pragma once

#include <cstdint>

#include "player/script/diagnostics.h"

namespace rkora {

struct Player;

enum class Flow : uint8_t {
  kNext,   // go on with the next statement in this call
  kYield,  // RunTick returns true: call again later
  kStop,   // RunTick returns false; player.runEnd says why
};

// The low 16 bits of a value, as the statements store it into a 16-bit field.
inline int16_t Low16(int32_t value) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value)));
}

// A script error: the simple beep, and the run ends with the cursor at `where`; `cause` goes into
// the run's diagnostics.
Flow ScriptError(Player& player, uint32_t where, Diagnostic cause);
void Beep(Player& player);
// What a statement that did bulk work (AddBulkWork) goes on with: the next statement, or, once the
// host's slice is past its limit, RunTick returns after this one as at the end of its budget.
Flow AfterBulkWork(Player& player);

// Timing (timing_statements.cpp). `start` is the first byte of the statement.
Flow WaitStatement(Player& player, uint32_t start);  // "t", "tc", "t<e>c"; on the "t"
Flow TimeMark(Player& player, uint32_t start);       // a digit while waitPending is set; on it
Flow TickRateStatement(Player& player);              // "count"

// The tick a wait waits for ("t", a time mark, "disp" and "cdisp"), read at the cursor as
// EvaluateExpression reads it, and whether that value stays the same while the run waits: it read
// no key, clock, sound or random term and noted nothing in the run's diagnostics.
struct WaitTick {
  int32_t tick = 0;
  bool steady = false;
};
WaitTick ReadWaitTick(Player& player);
// A wait that is not due: the cursor goes back to `start`, to read the wait again at the next
// call, and a steady tick is noted as player.clockWaitTick.
Flow WaitAgain(Player& player, uint32_t start, const WaitTick& wait);

// Variables (variable_statements.cpp). The common variable statements mostly run from their
// decoded form instead (decoded_statement.h); VariableStatement reads the rest.
Flow VariableStatement(Player& player);  // "=@i,v" and the eight others; on the "="

// Drawing into the frame buffer (drawing_statements.cpp).
Flow PictureDraw(Player& player);    // "d<n>[,<x>[,<y>]]"
Flow RectangleCopy(Player& player);  // "m"
Flow RectangleOr(Player& player);    // "orm"
Flow RectangleFill(Player& player);  // "box"

// What the window shows (view_statements.cpp).
Flow DisplayStatement(Player& player, uint32_t start, bool onlyOnTime);  // "disp", "cdisp"
Flow ScreenMode(Player& player);                                         // "gmode"
Flow ViewSize(Player& player);                                           // "wsize"
Flow ViewMove(Player& player);                                           // "wmove"

// Sound (sound_statements.cpp).
Flow PlaySound(Player& player);                     // "pcm", "pcml"
Flow StopSoundStatement(Player& player);            // "pst"
Flow WaitForSound(Player& player, uint32_t start);  // "pwt", cursor on the "t"
Flow SampleRate(Player& player);                    // "rate"

// Palette (palette_statements.cpp).
Flow PaletteStatement(Player& player);  // "pal", "pal_"

// Control flow (control_flow_statements.cpp). A label "#<n>" is no statement: the loop passes over
// it as a word (run_tick.cpp), and jumps and calls find it with ScanCache::Label.
Flow Jump(Player& player, uint32_t start);    // "jmp<c> <label>"
Flow Call(Player& player, uint32_t start);    // "call<c> <label>"
Flow Return(Player& player, uint32_t start);  // "ret"
Flow LoopStart(Player& player);               // "[l<e>" counted, "[<c>" conditional; on the "["
Flow LoopEnd(Player& player);                 // "]", and "]<c>" after a conditional loop; on it
Flow BlockStart(Player& player);              // "{<c>", and the "else" after a skipped block; on it
Flow BlockEnd(Player& player);                // "}", and the "else {...}" it passes over; on it

// Text that is no statement is recognised by statement_table.h and passed over by run_tick.cpp:
// the end mark "\", the single bytes "@" "." "'" ":", ignored numbers, and words (labels among
// them).

}  // namespace rkora
