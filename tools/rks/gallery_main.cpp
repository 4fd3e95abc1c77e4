// rks-gallery: `rks gallery`, which rks hands to this program (tools/rks/external_commands.h).
#include "tools/rks/command_line.h"

int main(int argc, char** argv) {
  return rks::RunCommandLine(argc, argv, {rks::AddGalleryCommand});
}
