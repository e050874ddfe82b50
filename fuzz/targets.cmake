# The fuzz targets (each in <name>_fuzz.cpp) and the libraries they drive; shared by the
# fuzzing build and the corpus replay test.
set(VDD_FUZZ_TARGETS kyp_server plumox_server description_loader triggers_loader session_information gateway_messages session_archive updater_version tarnivox_package dax_metadata dax_frameslist video_signal_file cvt_timing)
set(VDD_FUZZ_DEPENDS vdd_protocols vdd_model vdd_scripting vdd_sessions vdd_backup vdd_video vdd_gateway Qt5::Core)
# Fixture installations some targets copy.
set(VDD_FUZZ_FIXTURES_DIR ${CMAKE_SOURCE_DIR}/tests/fixtures)
# Targets that parse JSON: they meet Qt's own parser leak (see lsan.supp), which only the
# slow unwinder can tell from ours.
set(VDD_FUZZ_JSON_TARGETS description_loader triggers_loader session_information gateway_messages updater_version tarnivox_package dax_metadata dax_frameslist video_signal_file)
