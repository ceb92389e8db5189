# Debian packages the builds and tests need, and the one way they get installed.
# Sourced by scripts/test.sh and scripts/run.sh.

# clang, its runtime libraries (libFuzzer, the sanitizers) and clang-format are named
# without a version: Debian's default LLVM, the same one for all three.
LUMORA_TEST_PACKAGES=(
    cmake ninja-build g++ googletest libgtest-dev libgmock-dev libbenchmark-dev
    nlohmann-json3-dev clang libclang-rt-dev clang-format git
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    wine wine64 xvfb xauth nsis procps
    chromium nodejs openssl
)
LUMORA_RUN_PACKAGES=(
    cmake ninja-build nlohmann-json3-dev g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    wine wine64 xvfb xauth imagemagick procps
    chromium nodejs openssl
)

ensure_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    # npm ships inside some nodejs builds; Debian's own nodejs needs the npm package.
    if ! command -v npm >/dev/null 2>&1 && [[ " $* " == *" nodejs "* ]]; then
        missing+=(npm)
    fi
    ((${#missing[@]})) || return 0
    if [[ $(id -u) -ne 0 ]]; then
        echo "Missing Debian packages: ${missing[*]}" >&2
        echo "Installing them needs root: run this command as root, or first run" >&2
        echo "  sudo apt-get install --no-install-recommends ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
