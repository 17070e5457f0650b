#!/usr/bin/env bash
# scripts/check_includes.py on small projects configured by CMake, one per case: a
# project whose links and includes point down passes; an upward include, an upward
# link, an include without a link and a library without a layer are refused, each
# naming the files involved.
set -euo pipefail
: "${LT_SOURCE_DIR:?}"
CHECK=$LT_SOURCE_DIR/scripts/check_includes.py

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# make_project NAME HIGH_USES_LOW LOW_INCLUDE LOW_LINKS LOW_LAYER: a project in
# WORK/NAME with two libraries, lt_low in src/low and lt_high in src/high (layer
# high). HIGH_USES_LOW "yes": lt_high includes and links lt_low. LOW_INCLUDE is an
# extra include line of src/low/Low.cpp, LOW_LINKS a link line of lt_low, LOW_LAYER
# the line of src/LAYERS for lt_low. (No cycle: CMake's file API leaves out one of
# its links.)
make_project() {
    local dir=$WORK/$1 high_uses_low=$2 low_include=$3 low_links=$4 low_layer=$5
    local high_include='' high_links=''
    if [[ $high_uses_low == yes ]]; then
        high_include='#include "low/Low.h"'
        high_links='target_link_libraries(lt_high PUBLIC lt_low)'
    fi
    mkdir -p "$dir/src/low" "$dir/src/high"
    cat >"$dir/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.16)
project(layers CXX)
add_subdirectory(src/low)
add_subdirectory(src/high)
EOF
    printf '#pragma once\nint low();\n' >"$dir/src/low/Low.h"
    printf '#include "low/Low.h"\n%s\nint low() { return 1; }\n' "$low_include" >"$dir/src/low/Low.cpp"
    printf '#pragma once\nint high();\n' >"$dir/src/high/High.h"
    printf '#include "high/High.h"\n%s\nint high() { return 2; }\n' "$high_include" \
        >"$dir/src/high/High.cpp"
    cat >"$dir/src/low/CMakeLists.txt" <<EOF
add_library(lt_low STATIC Low.h Low.cpp)
target_include_directories(lt_low PUBLIC \${CMAKE_SOURCE_DIR}/src)
${low_links}
EOF
    cat >"$dir/src/high/CMakeLists.txt" <<EOF
add_library(lt_high STATIC High.h High.cpp)
target_include_directories(lt_high PUBLIC \${CMAKE_SOURCE_DIR}/src)
${high_links}
EOF
    printf '# lowest first\n%s\nhigh: lt_high\n' "$low_layer" >"$dir/src/LAYERS"
    mkdir -p "$dir/build/.cmake/api/v1/query"
    touch "$dir/build/.cmake/api/v1/query/codemodel-v2"
    cmake -S "$dir" -B "$dir/build" >"$dir/cmake.log" 2>&1 || {
        cat "$dir/cmake.log" >&2
        return 1
    }
}

# expect NAME STATUS PATTERN...: the check's exit status, and each pattern in its output.
expect() {
    local name=$1 want=$2 output status=0 pattern before=$failures
    shift 2
    output=$(python3 "$CHECK" "$WORK/$name/build" 2>&1) || status=$?
    [[ $status == "$want" ]] || fail "$name: exit status $status, expected $want"
    for pattern in "$@"; do
        grep -qF -- "$pattern" <<<"$output" || fail "$name: no '$pattern'"
    done
    if ((failures == before)); then
        echo "PASS: $name"
    else
        printf '%s\n' "$output" >&2
    fi
}

make_project down yes '' '' 'low: lt_low'
expect down 0

make_project upward_include no '#include "high/High.h"' \
    'target_link_libraries(lt_low PRIVATE lt_high)' 'low: lt_low'
expect upward_include 1 \
    'src/low/Low.cpp:2: lt_low (layer low) includes src/high/High.h of lt_high (layer high), a higher layer' \
    'src/low/CMakeLists.txt:3: lt_low (layer low) links lt_high (layer high, src/high/CMakeLists.txt:1), a higher layer'

make_project unlinked_include no '#include "high/High.h"' '' 'low: lt_low'
expect unlinked_include 1 \
    'src/low/Low.cpp:2: lt_low includes high/High.h of lt_high, which it does not link'

make_project no_layer yes '' '' ''
expect no_layer 1 'src/low/CMakeLists.txt:1: lt_low has no layer in src/LAYERS'

# Within one layer a library may use another.
make_project same_layer no '#include "high/High.h"' \
    'target_link_libraries(lt_low PRIVATE lt_high)' 'high: lt_low'
expect same_layer 0

((failures == 0)) || exit 1
