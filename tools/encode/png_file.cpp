/*
 * Reads PNG files into a PngImage and writes indexed, RGB and RGBA pixels as 8-bit PNGs, both
 * through libpng. ReadPng checks the file and its signature, then lets ReadInto decode it; the
 * three writers only build row pointers into the caller's buffer and meet in WriteFile, which
 * sends the output of WriteRows to a ReplacingFile and commits it once libpng has finished. A
 * libpng error lands in OnError, which stores the text in an ErrorSink and jumps back to the
 * setjmp in ReadInto or WriteRows; these return false and their callers build the error string
 * from the sink.
 */
#include "tools/encode/png_file.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

#include "tools/encode/input_file.h"
#include "tools/encode/replacing_file.h"

namespace rks {
namespace {

// The result of fclose can be dropped because File only holds a file opened for reading.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// libpng reports errors by longjmp; the message is kept here for the caller.
struct ErrorSink {
  // Starts as an empty string, so a failure that sets no text still leaves something printable.
  char message[256] = "";
};

// libpng requires that an error handler does not return, hence the jump. snprintf cuts a message
// at 255 characters and still terminates it.
void OnError(png_structp png, png_const_charp message) {
  auto* sink = static_cast<ErrorSink*>(png_get_error_ptr(png));
  std::snprintf(sink->message, sizeof sink->message, "%s", message);
  png_longjmp(png, 1);
}
// Warnings are dropped and decoding goes on. With a null handler libpng would print them to stderr
// instead.
void OnWarning(png_structp, png_const_charp) {}

std::string SystemError() {
  return std::strerror(errno);
}

// Reads with every object that outlives a longjmp created before the setjmp.
bool ReadInto(std::FILE* file, PngImage& image, std::vector<png_bytep>& rows, ErrorSink& sink) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &sink, OnError, OnWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  // An error in a libpng call further down comes back here with a non-zero value. A longjmp runs
  // no destructors, so the pixel and row vectors belong to the caller and only the libpng structs
  // are freed here. The image may be left partly filled.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int colourType = png_get_color_type(png, info);
  const int bitDepth = png_get_bit_depth(png, info);
  // Checked before anything is allocated: at the limit an RGBA picture takes 16384 x 16384 x 4
  // bytes, which is 1 GiB, and both sizes fit an int32_t.
  if (width > 16384 || height > 16384) {
    std::snprintf(sink.message, sizeof sink.message, "%ux%u pixels is too large", width, height);
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  image.width = int32_t(width);
  image.height = int32_t(height);
  image.indexed = colourType == PNG_COLOR_TYPE_PALETTE;
  size_t channels = 1;
  if (image.indexed) {
    // Spreads indices of 1, 2 or 4 bits to one byte each, as the one-channel buffer below expects.
    if (bitDepth < 8) png_set_packing(png);
    png_colorp entries = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &entries, &count) & PNG_INFO_PLTE) {
      for (int i = 0; i < count; ++i) {
        image.palette.push_back({entries[i].red, entries[i].green, entries[i].blue});
      }
    }
    // tRNS may cover just the first entries: with 16 colours and 3 alpha values, entries 3 to 15
    // keep this 255.
    image.paletteAlpha.assign(image.palette.size(), 255);
    png_bytep alpha = nullptr;
    int alphaCount = 0;
    if (png_get_tRNS(png, info, &alpha, &alphaCount, nullptr) & PNG_INFO_tRNS) {
      for (int i = 0; i < alphaCount && size_t(i) < image.paletteAlpha.size(); ++i) {
        image.paletteAlpha[size_t(i)] = alpha[i];
      }
    }
  } else {
    // Together these bring each sample to one byte: low-depth grey is widened, a tRNS colour
    // becomes an alpha channel and 16-bit samples lose their low byte.
    png_set_expand(png);
    png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
      image.greyscale = true;
      png_set_gray_to_rgb(png);
    }
    // With neither an alpha channel nor tRNS the expansion yields three channels, so a 255 is
    // added after blue. Without it the rows would not match the four bytes per pixel allocated
    // below.
    if (!(colourType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS)) {
      png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    channels = 4;
  }
  // Must come before png_read_update_info, so that the passes of an interlaced file are combined
  // into whole rows.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  std::vector<uint8_t>& pixels = image.indexed ? image.indices : image.rgba;
  pixels.assign(size_t(width) * height * channels, 0);
  rows.resize(height);
  // The pointers lead into pixels, which must not be resized until the read is over. In an RGBA
  // picture 100 pixels wide, row 2 starts at byte 800.
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.data() + size_t(y) * width * channels;
  png_read_image(png, rows.data());
  // Reads on to the end chunk, so a file cut off after its pixels is still reported as an error.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// Each row must hold width pixels of 1, 3 or 4 bytes, as colourType asks, since only pointers are
// passed and no length is checked.
bool WriteRows(std::FILE* file, int32_t width, int32_t height, int colourType,
               const std::vector<png_color>& palette, const std::vector<uint8_t>& alpha,
               const std::vector<png_const_bytep>& rows, ErrorSink& sink) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, OnError, OnWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, colourType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (!alpha.empty()) png_set_tRNS(png, info, alpha.data(), int(alpha.size()), nullptr);
  }
  png_write_info(png, info);
  for (png_const_bytep row : rows) png_write_row(png, row);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool WriteFile(const std::string& path, int32_t width, int32_t height, int colourType,
               const std::vector<png_color>& palette, const std::vector<uint8_t>& alpha,
               const std::vector<png_const_bytep>& rows, std::string& error) {
  ReplacingFile file;
  if (!file.Open(path, error)) return false;
  ErrorSink sink;
  if (!WriteRows(file.stream(), width, height, colourType, palette, alpha, rows, sink)) {
    error = std::string("cannot write PNG: ") + sink.message;
    return false;
  }
  return file.Commit(error);
}

}  // namespace

bool ReadPng(const std::string& path, PngImage& image, std::string& error) {
  if (!CheckInputFile(path, kLargestInput, error)) return false;
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    error = "cannot open: " + SystemError();
    return false;
  }
  uint8_t signature[8] = {};
  // A file shorter than 8 bytes also counts as not being a PNG.
  if (std::fread(signature, 1, 8, file.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
    error = "not a PNG file";
    return false;
  }
  // ReadInto does not tell libpng that the signature was consumed, so libpng must find it at the
  // start again.
  std::rewind(file.get());
  // ReadInto appends to the palette, so entries left from an earlier read would shift the new
  // ones.
  image = PngImage{};
  std::vector<png_bytep> rows;
  ErrorSink sink;
  if (!ReadInto(file.get(), image, rows, sink)) {
    error = std::string("cannot read PNG: ") + sink.message;
    return false;
  }
  return true;
}

bool WriteIndexedPng(const std::string& path, int32_t width, int32_t height,
                     const std::vector<uint8_t>& indices, const std::vector<RgbColour>& palette,
                     const std::vector<uint8_t>& alpha, std::string& error) {
  std::vector<png_color> entries;
  for (const RgbColour& c : palette) entries.push_back({c.red, c.green, c.blue});
  // A PNG palette needs at least one entry, so an empty one becomes a single black.
  if (entries.empty()) entries.push_back({0, 0, 0});
  std::vector<png_const_bytep> rows;
  for (int32_t y = 0; y < height; ++y) rows.push_back(indices.data() + size_t(y) * size_t(width));
  // tRNS may not have more entries than the palette, so a longer alpha is cut here. Values 255, 0,
  // 255, 255 then shrink to 255, 0 in the loop below.
  std::vector<uint8_t> trns(alpha.begin(),
                            alpha.begin() + ptrdiff_t(std::min(alpha.size(), entries.size())));
  // tRNS only needs to reach the last entry that is not opaque.
  while (!trns.empty() && trns.back() == 255) trns.pop_back();
  return WriteFile(path, width, height, PNG_COLOR_TYPE_PALETTE, entries, trns, rows, error);
}

bool WriteRgbaPng(const std::string& path, int32_t width, int32_t height, const uint8_t* rgba,
                  std::string& error) {
  std::vector<png_const_bytep> rows;
  // Rows are packed without padding: at width 640, row 1 starts at byte 2560.
  for (int32_t y = 0; y < height; ++y) rows.push_back(rgba + size_t(y) * size_t(width) * 4);
  return WriteFile(path, width, height, PNG_COLOR_TYPE_RGBA, {}, {}, rows, error);
}

bool WriteRgbPng(const std::string& path, int32_t width, int32_t height, const uint8_t* rgb,
                 std::string& error) {
  std::vector<png_const_bytep> rows;
  for (int32_t y = 0; y < height; ++y) rows.push_back(rgb + size_t(y) * size_t(width) * 3);
  return WriteFile(path, width, height, PNG_COLOR_TYPE_RGB, {}, {}, rows, error);
}

}  // namespace rks
