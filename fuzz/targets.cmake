# The libFuzzer targets: one per decoder of box bytes, and two that feed
# box bytes into a whole link. Each name is a source file fuzz/<name>.cc
# and a seed directory fuzz/corpus/<name>/. Read by fuzz/CMakeLists.txt
# (the clang build that fuzzes) and tests/CMakeLists.txt (the replay of
# every seed corpus in the test suite).
set(TAVRIN_FUZZ_TARGETS
  fuzz_frame_decoder
  fuzz_parse_resp
  fuzz_locks_reply
  fuzz_hello
  fuzz_log_line
  fuzz_transfer_reply
  fuzz_caught_event
  fuzz_usage_list
  fuzz_catch_state
  fuzz_clip_report
  fuzz_control_tables
  fuzz_update_answers
  fuzz_link)
