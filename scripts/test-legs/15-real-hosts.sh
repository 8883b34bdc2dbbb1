#!/usr/bin/env bash
# Real host programs from Debian's packages (Qtractor's and MusE's plug-in scanners) load the
# native module and the CLAP plug-in as black boxes and must report what they are; the CLAP test
# host proves itself on a CLAP plug-in no one here wrote, Debian's ZamEQ2 (zam-plugins).
source "$(dirname "$0")/../lib.sh"
install_packages "${NATIVE_PACKAGES[@]}"
install_packages qtractor muse || skip_leg "the real hosts cannot be installed: $INSTALL_FAILURE"
SKIP_REASON=""
install_packages zam-plugins || SKIP_REASON="zam-plugins cannot be installed: $INSTALL_FAILURE"
cd "$SIXBAND_ROOT"
build_preset default
run_tests ctest --preset default --label-regex real-host
