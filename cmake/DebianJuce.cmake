# Debian's JUCE ships without its bundled codecs and zlib: link the system ones.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CORVANE_JUCE_SYSLIBS REQUIRED IMPORTED_TARGET
    libpng libjpeg flac vorbis vorbisfile vorbisenc ogg zlib)
