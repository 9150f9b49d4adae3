# Fetches the editor's fonts from the npm registry at pinned versions, checks each
# package against its pinned SHA-512 (the registry's dist.integrity, in hex), joins the
# web-font subsets we need into TrueType files and compiles them in as binary data.
# Nothing of the fonts is committed; their licences are copied into the build output.

set(CORVANE_FONT_DIR ${CMAKE_BINARY_DIR}/fonts)
set(CORVANE_FONT_LICENCE_DIR ${CMAKE_BINARY_DIR}/font-licences)

# package@version, tarball name, sha512 of the tarball
set(CORVANE_FONT_PACKAGES
    "@fontsource/ubuntu@5.3.0|fontsource-ubuntu-5.3.0.tgz|2ec8c95e0138df440bb3c2ca7e7d512056db74602264153581aa3c0126b867690634687b94c6fb473c74f6fddb2cbbae2bedd703f2522e03d64c06cb0faaf57e"
    "@fontsource/rokkitt@5.3.0|fontsource-rokkitt-5.3.0.tgz|e3b38f9552afc617a6397a6dacacfd5eeb74f53ffd16dc72e2b784b807400abdbc7a5cdeee5d4fae4e62a5baad2b7743e458270253e66f81f382ca5213c2f284")

# output TrueType name, package folder, subsets joined into it (latin first: its
# metrics and names are the ones kept)
set(CORVANE_FONT_FACES
    "UbuntuRegular.ttf|fontsource-ubuntu-5.3.0|ubuntu-latin-400-normal.woff2,ubuntu-latin-ext-400-normal.woff2"
    "UbuntuBold.ttf|fontsource-ubuntu-5.3.0|ubuntu-latin-700-normal.woff2,ubuntu-latin-ext-700-normal.woff2"
    "RokkittBlack.ttf|fontsource-rokkitt-5.3.0|rokkitt-latin-900-normal.woff2,rokkitt-latin-ext-900-normal.woff2")

function(corvane_fetch_fonts)
    file(MAKE_DIRECTORY ${CORVANE_FONT_DIR} ${CORVANE_FONT_LICENCE_DIR})

    foreach(entry IN LISTS CORVANE_FONT_PACKAGES)
        string(REPLACE "|" ";" fields "${entry}")
        list(GET fields 0 spec)
        list(GET fields 1 tarball)
        list(GET fields 2 expected)
        set(path ${CORVANE_FONT_DIR}/${tarball})

        if(EXISTS ${path})
            file(SHA512 ${path} actual)
            if(NOT actual STREQUAL expected)
                file(REMOVE ${path})
            endif()
        endif()

        if(NOT EXISTS ${path})
            find_program(CORVANE_NPM npm)
            if(NOT CORVANE_NPM)
                message(FATAL_ERROR "npm is needed to fetch the editor fonts; run scripts/install-deps.sh")
            endif()
            message(STATUS "Fetching ${spec}")
            execute_process(
                COMMAND ${CORVANE_NPM} pack ${spec} --ignore-scripts --silent --pack-destination ${CORVANE_FONT_DIR}
                WORKING_DIRECTORY ${CORVANE_FONT_DIR}
                RESULT_VARIABLE rc OUTPUT_QUIET)
            if(NOT rc EQUAL 0 OR NOT EXISTS ${path})
                message(FATAL_ERROR "npm pack ${spec} failed (${rc})")
            endif()
            file(SHA512 ${path} actual)
            if(NOT actual STREQUAL expected)
                file(REMOVE ${path})
                message(FATAL_ERROR "${spec}: the package does not match its pinned SHA-512; refusing it")
            endif()
        endif()

        string(REGEX REPLACE "\\.tgz$" "" folder ${tarball})
        set(unpacked ${CORVANE_FONT_DIR}/${folder})
        if(NOT EXISTS ${unpacked}/package/LICENSE)
            file(REMOVE_RECURSE ${unpacked})
            file(ARCHIVE_EXTRACT INPUT ${path} DESTINATION ${unpacked})
        endif()
        string(REGEX REPLACE "^fontsource-" "" family ${folder})
        configure_file(${unpacked}/package/LICENSE ${CORVANE_FONT_LICENCE_DIR}/${family}-LICENSE.txt COPYONLY)
    endforeach()

    # Debian's fontTools lives with the system interpreter; prefer it over any other python3.
    find_program(CORVANE_FONT_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
    if(NOT CORVANE_FONT_PYTHON)
        find_program(CORVANE_FONT_PYTHON python3)
    endif()
    execute_process(COMMAND ${CORVANE_FONT_PYTHON} -c "import fontTools, brotli"
                    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "python3 with fontTools and brotli is needed to convert the editor fonts; run scripts/install-deps.sh")
    endif()

    set(outputs)
    foreach(entry IN LISTS CORVANE_FONT_FACES)
        string(REPLACE "|" ";" fields "${entry}")
        list(GET fields 0 name)
        list(GET fields 1 folder)
        list(GET fields 2 subsets)
        string(REPLACE "," ";" subsets "${subsets}")
        set(out ${CORVANE_FONT_DIR}/${name})
        if(NOT EXISTS ${out})
            set(inputs)
            foreach(s IN LISTS subsets)
                list(APPEND inputs ${CORVANE_FONT_DIR}/${folder}/package/files/${s})
            endforeach()
            execute_process(COMMAND ${CORVANE_FONT_PYTHON} ${PROJECT_SOURCE_DIR}/cmake/woff2ttf.py ${out} ${inputs}
                            RESULT_VARIABLE rc)
            if(NOT rc EQUAL 0 OR NOT EXISTS ${out})
                message(FATAL_ERROR "Could not convert ${name}")
            endif()
        endif()
        list(APPEND outputs ${out})
    endforeach()
    set(CORVANE_FONT_FILES ${outputs} PARENT_SCOPE)
endfunction()

corvane_fetch_fonts()
