# fish completion for rks.
set -l commands info check trace render extract pack
complete -c rks -f
complete -c rks -n "not __fish_seen_subcommand_from $commands" -a info -d 'List what scenarios hold'
complete -c rks -n "not __fish_seen_subcommand_from $commands" -a check -d 'Check scenarios for authors'
complete -c rks -n "not __fish_seen_subcommand_from $commands" -a trace -d 'Run on a virtual clock, print JSON Lines'
complete -c rks -n "not __fish_seen_subcommand_from $commands" -a render -d 'Write what a run shows as PNGs, GIF or MP4'
complete -c rks -n "not __fish_seen_subcommand_from $commands" -a extract -d 'Write script, palettes, pictures, sounds to a folder'
complete -c rks -n "not __fish_seen_subcommand_from $commands" -a pack -d 'Build a scenario from a JSON manifest'
complete -c rks -n "__fish_seen_subcommand_from info check trace render extract" -k -a "(__fish_complete_suffix .rks)"
complete -c rks -n "__fish_seen_subcommand_from pack" -k -a "(__fish_complete_suffix .json)"
complete -c rks -n "__fish_seen_subcommand_from $commands" -s q -l quiet -d 'Say less'
complete -c rks -n "__fish_seen_subcommand_from $commands" -s v -l verbose -d 'Say more'
complete -c rks -n "__fish_seen_subcommand_from info check" -l json -d 'One JSON document'
complete -c rks -n "__fish_seen_subcommand_from check" -l no-run -d 'Only read the script'
complete -c rks -n "__fish_seen_subcommand_from check trace render" -l keys -r -d 'Key events MS+KEY,MS-KEY,...'
complete -c rks -n "__fish_seen_subcommand_from check trace render" -l max-ms -r -d 'End the run this long after its start'
complete -c rks -n "__fish_seen_subcommand_from check trace render" -l seed -r -d 'Random generator state'
complete -c rks -n "__fish_seen_subcommand_from trace render" -l start-ms -r
complete -c rks -n "__fish_seen_subcommand_from trace render" -l max-statements -r
complete -c rks -n "__fish_seen_subcommand_from trace render" -l options -r -a 'stretch skip debug'
complete -c rks -n "__fish_seen_subcommand_from trace" -l diagnostics -d 'What the run forgave, on stderr'
complete -c rks -n "__fish_seen_subcommand_from trace" -l max-bytes -r -d 'Stop once the trace is this long'
complete -c rks -n "__fish_seen_subcommand_from render extract pack" -s o -l output -r -F
complete -c rks -n "__fish_seen_subcommand_from render" -l scale -r -a '1 2 3 4 5 6 7 8'
complete -c rks -n "__fish_seen_subcommand_from render" -l crf -r -d 'MP4 quality, 0 to 51'
complete -c rks -n "__fish_seen_subcommand_from render" -l fps -r -d 'A constant frame rate'
complete -c rks -n "__fish_seen_subcommand_from render" -l from -r -d 'Write the run from this ms on'
complete -c rks -n "__fish_seen_subcommand_from render" -l to -r -d 'Write the run until this ms'
complete -c rks -n "__fish_seen_subcommand_from extract" -l palette -r
complete -c rks -n "__fish_seen_subcommand_from extract" -l force -d 'Replace an earlier extract'
complete -c rks -n "__fish_seen_subcommand_from pack" -l stats -d 'Sizes and signal-to-noise ratios'
complete -c rks -n "__fish_seen_subcommand_from pack" -l adpcm-search -r
