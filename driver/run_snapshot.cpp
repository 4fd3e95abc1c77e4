/*
 * Turns a RunSnapshot into bytes and back. EncodeSnapshot writes the magic and the version and
 * hands the rest to Fields; DecodeSnapshot checks those two first, then runs the same Fields with
 * a Reader on a fresh snapshot. The form has no field tags, so the order and widths of the calls
 * in Fields are the format itself: a change to either makes saved states of the present
 * kSnapshotVersion unreadable.
 */
#include "driver/run_snapshot.h"

#include <algorithm>

#include "driver/binary_form.h"

namespace rkora {

namespace {

constexpr size_t kMaxSwitches = 256;
constexpr size_t kMaxPaletteEntries = 256;  // one per palette of a bank
constexpr size_t kMaxSwitchLength = 4096;

// Every field but the magic and the version, in the order of the form. One function for both
// directions keeps the order written once: `io` is a Writer or a Reader.
template <typename Io>
void Fields(Io& io, RunSnapshot& s) {
  constexpr bool kWriting = std::is_same_v<Io, binary_form::Writer>;
  // This and the next three helpers fix the width in the form, whatever the field's own type.
  // Signed fields, bools and enums go through as unsigned and are cast back: a clip of -1 is
  // written as 0xFFFF and read as -1.
  auto u8 = [&](auto& v) {
    if constexpr (kWriting)
      io.U8(static_cast<uint8_t>(v));
    else
      v = static_cast<std::remove_reference_t<decltype(v)>>(io.U8());
  };
  auto u16 = [&](auto& v) {
    if constexpr (kWriting)
      io.U16(static_cast<uint16_t>(v));
    else
      v = static_cast<std::remove_reference_t<decltype(v)>>(io.U16());
  };
  auto u32 = [&](auto& v) {
    if constexpr (kWriting)
      io.U32(static_cast<uint32_t>(v));
    else
      v = static_cast<std::remove_reference_t<decltype(v)>>(io.U32());
  };
  auto u64 = [&](auto& v) {
    if constexpr (kWriting)
      io.U64(static_cast<uint64_t>(v));
    else
      v = static_cast<std::remove_reference_t<decltype(v)>>(io.U64());
  };
  auto bytes = [&](auto& v) {
    if constexpr (kWriting)
      io.Bytes(std::span<const uint8_t>(v.data(), v.size()));
    else
      io.Bytes(std::span<uint8_t>(v.data(), v.size()));
  };

  bytes(s.scenario);
  u32(s.clockMs);
  u64(s.recording.calls);
  u32(s.recording.runStartMs);
  u32(s.recording.lastClockMs);
  u64(s.recording.lastPosition);
  u32(s.recording.nextHashMs);

  u32(s.cursor);
  u32(s.scriptBody);
  for (auto& v : s.callStack) u32(v);
  u16(s.callDepth);
  for (auto& v : s.loopCounters) u16(v);
  for (auto& v : s.loopStarts) u32(v);
  u16(s.loopDepth);
  u32(s.frameWaited);
  u32(s.waitPending);
  u16(s.tickRate);
  u8(s.clockStarted);
  u32(s.startTime);
  u32(s.elapsedTicks);
  u8(s.runEnd);
  for (auto& v : s.variables) u16(v);
  u32(s.randomState);
  for (DiagnosticCount& d : s.diagnostics.counts) {
    u32(d.count);
    u32(d.first);
  }
  if constexpr (kWriting) {
    io.Varint(s.switches.size());
    for (const std::string& text : s.switches) io.String(text);
  } else {
    const uint64_t count = io.Varint();
    // The count comes from the input, so it is checked before the resize; a damaged one cannot ask
    // for a huge allocation. After Fail the rest is left unread and DecodeSnapshot reports the
    // damage.
    if (count > kMaxSwitches) {
      io.Fail();
      return;
    }
    s.switches.resize(static_cast<size_t>(count));
    for (std::string& text : s.switches) text = io.String(kMaxSwitchLength);
  }
  u16(s.options);

  for (View& view : s.views) {
    u16(view.dstX);
    u16(view.dstY);
    u16(view.width);
    u16(view.height);
    u16(view.srcX);
    u16(view.srcY);
  }
  u16(s.screenMode);
  u16(s.currentPalette);
  for (PaletteEntry& entry : s.colours) {
    u8(entry.red);
    u8(entry.green);
    u8(entry.blue);
  }
  if constexpr (kWriting) {
    io.Varint(s.paletteApplications.size());
  } else {
    const uint64_t count = io.Varint();
    if (count > kMaxPaletteEntries) {
      io.Fail();
      return;
    }
    s.paletteApplications.resize(static_cast<size_t>(count));
  }
  // When reading, the vector already has its size from the count, so one loop serves both
  // directions.
  for (auto& [palette, applications] : s.paletteApplications) {
    u16(palette);
    u16(applications);
  }
  u32(s.surfaceWidth);
  u32(s.surfaceHeight);
  u8(s.repaintPending);
  u8(s.erasePending);

  u16(s.currentSound);
  u8(s.sound.deviceOpen);
  u32(s.sound.rate);
  u8(s.sound.playing);
  u16(s.sound.clip);
  u32(s.sound.times);
  u32(s.sound.playedMs);
  u64(s.sound.positionBytes);
  std::array<uint8_t, 32> keyBits{};
  if constexpr (kWriting) {
    // One bit per key, lowest bit first: key 37 is bit 5 of byte 4. Writing packs before the
    // shared bytes call, reading unpacks after it.
    for (int k = 0; k < 256; ++k) keyBits[k / 8] |= static_cast<uint8_t>(s.keysDown[k] << (k % 8));
  }
  bytes(keyBits);
  if constexpr (!kWriting) {
    for (int k = 0; k < 256; ++k) s.keysDown[k] = (keyBits[k / 8] >> (k % 8) & 1) != 0;
    // The form carries no length for the frame, so the buffer needs its size before it is filled,
    // and an encoded snapshot must hold exactly kFrameBytes.
    s.frame.resize(kFrameBytes);
  }
  bytes(s.frame);
}

}  // namespace

std::vector<uint8_t> EncodeSnapshot(const RunSnapshot& snapshot) {
  binary_form::Writer out;
  out.bytes.reserve(kFrameBytes + 8192);
  out.Bytes(kSnapshotMagic);
  out.U16(kSnapshotVersion);
  Fields(out, const_cast<RunSnapshot&>(snapshot));  // the Writer only reads the fields
  // A member of a local is not moved by itself on return; without the move the whole buffer would
  // be copied.
  return std::move(out.bytes);
}

bool DecodeSnapshot(std::span<const uint8_t> bytes, RunSnapshot& snapshot, std::string& error) {
  if (bytes.size() < kSnapshotMagic.size() + 2 ||
      !std::equal(kSnapshotMagic.begin(), kSnapshotMagic.end(), bytes.begin())) {
    error = "this is not a saved state of rkora";
    return false;
  }
  binary_form::Reader in(bytes.subspan(kSnapshotMagic.size()));
  const uint16_t version = in.U16();
  if (version != kSnapshotVersion) {
    error = "the saved state has version " + std::to_string(version) + ", this player reads " +
            std::to_string(kSnapshotVersion);
    return false;
  }
  // Decoded apart from the caller's snapshot, which therefore stays as it was when the bytes turn
  // out damaged.
  RunSnapshot decoded;
  Fields(in, decoded);
  // Bytes left over count as damage too, since they mean the fields did not line up with the form.
  if (!in.ok() || !in.atEnd()) {
    error = "the saved state is damaged (it is cut short or has bytes too many)";
    return false;
  }
  snapshot = std::move(decoded);
  return true;
}

}  // namespace rkora
