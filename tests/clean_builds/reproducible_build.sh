#!/usr/bin/env bash
# Builds the release twice, side by side, each from a fresh copy of the source tree in a
# folder of a different name and depth, under a different time zone and umask (each
# build's output in <folder>.log, its last lines shown when it fails), and compares
# the programs (as linked and as packaged), the zip, the installer and SHA256SUMS byte
# for byte. Neither output may contain the path of the tree it was built in. Running
# the configure command of docs/releases.md again on a built folder must say nothing of
# unused variables.
# reproducible_build.sh <source tree> <scratch folder>
set -euo pipefail

source_tree=$(cd "$1" && pwd)
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch"

copy_tree() {
    local into=$1
    mkdir -p "$into"
    if git -C "$source_tree" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        # What a clone would hold, plus the changes not yet committed.
        (cd "$source_tree" && git ls-files -z --cached --others --exclude-standard |
            xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
            tar --null -T - -cf -) | tar -xf - -C "$into"
    else
        tar -C "$source_tree" --exclude=./build --exclude=./node_modules --exclude=./test-artifacts -cf - . |
            tar -xf - -C "$into"
    fi
}

# The files compared, relative to a build folder.
outputs=(app/lumora.exe tools/lumora-identity.exe)
# The two builds share the processors that one build would have.
parallel_level=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CMAKE_BUILD_PARALLEL_LEVEL=$(((parallel_level + 1) / 2))
build_once() {
    local tree=$1 zone=$2 mask=$3 started=$SECONDS
    echo "building in $tree (TZ=$zone, umask $mask)"
    copy_tree "$tree"
    # The two commands of docs/releases.md, with the output kept for a failure.
    if ! (
        umask "$mask"
        export TZ=$zone
        unset SOURCE_DATE_EPOCH
        cmake -S "$tree" -B "$tree/build/windows" -G Ninja \
            -DCMAKE_TOOLCHAIN_FILE="$tree/cmake/mingw-w64-x86_64.cmake" &&
            cmake --build "$tree/build/windows" --target package
    ) >"$tree.log" 2>&1; then
        tail -n 40 "$tree.log" >&2
        echo "the build in $tree failed" >&2
        exit 1
    fi
    local again
    again=$(cmake -S "$tree" -B "$tree/build/windows" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$tree/cmake/mingw-w64-x86_64.cmake" 2>&1) || {
        echo "$again" >&2
        echo "configuring $tree/build/windows again failed" >&2
        exit 1
    }
    if grep -q "not used by the project" <<<"$again"; then
        echo "$again" >&2
        echo "configuring $tree/build/windows again warns of unused variables" >&2
        exit 1
    fi
    echo "built $tree in $((SECONDS - started)) s"
}

first=$scratch/one/lumora
second=$scratch/second-copy/of/the/sources
build_once "$first" UTC 022 &
first_build=$!
build_once "$second" LINT-14 002 &
second_build=$!
built=0
wait "$first_build" || built=$?
wait "$second_build" || built=$?
((built == 0)) || exit "$built"

packages=()
for f in "$first"/build/windows/lumora-*.zip "$first"/build/windows/lumora-*-setup.exe; do
    packages+=("${f#"$first"/build/windows/}")
done
if ((${#packages[@]} != 2)); then
    echo "expected a zip and an installer, found: ${packages[*]}" >&2
    exit 1
fi
staged=$(cd "$first/build/windows" && ls -d _CPack_Packages/*/ZIP/lumora-*/)
outputs+=("${packages[@]}" SHA256SUMS "${staged}lumora.exe" "${staged}lumora-identity.exe")

status=0
printf '%-58s %9s  %s\n' file bytes sha256
for f in "${outputs[@]}"; do
    a=$first/build/windows/$f
    b=$second/build/windows/$f
    if [[ ! -f $a || ! -f $b ]]; then
        echo "missing: $f" >&2
        status=1
        continue
    fi
    hash_a=$(sha256sum <"$a" | cut -d' ' -f1)
    hash_b=$(sha256sum <"$b" | cut -d' ' -f1)
    printf '%-58s %9s  %s\n' "$f" "$(stat -c %s "$a")" "$hash_a"
    if [[ $hash_a != "$hash_b" ]]; then
        echo "differs: $f (second build: $hash_b)" >&2
        cmp -l "$a" "$b" | head -5 >&2 || true
        status=1
    fi
    for tree in "$first" "$second"; do
        if grep -q -a -F "$tree" "$tree/build/windows/$f"; then
            echo "$tree/build/windows/$f contains its build path" >&2
            status=1
        fi
    done
done

if ((status == 0)); then
    rm -rf "$scratch"
    echo "both builds are byte-identical"
fi
exit "$status"
