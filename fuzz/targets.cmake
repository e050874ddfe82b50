# The fuzz targets (each in <name>_fuzz.cpp) and the libraries they drive; shared by the
# fuzzing build and the corpus replay test.
set(VDD_FUZZ_TARGETS kyp_server plumox_server description_loader triggers_loader session_information)
set(VDD_FUZZ_DEPENDS vdd_protocols vdd_model vdd_scripting vdd_sessions Qt5::Core)
