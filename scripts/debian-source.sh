# Sourced by the scripts that build a library for Windows from Debian's own
# source package (no third-party source is kept in this repository).
# debian_source PACKAGE DIR unpacks the package's source (Debian's patches
# applied) into DIR, adding a deb-src entry for the machine's Debian
# sources first when none exists.
debian_source() {
    package="$1"
    dir="$2"
    sudo_cmd=""
    if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi
    if ! apt-get source --print-uris "$package" 2>/dev/null | grep -q "\.dsc"; then
        echo "debian-source: adding deb-src entries for the Debian sources"
        if [ -f /etc/apt/sources.list.d/debian.sources ]; then
            sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
                $sudo_cmd tee /etc/apt/sources.list.d/kyr-deb-src.sources >/dev/null
        elif [ -f /etc/apt/sources.list ]; then
            grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
                $sudo_cmd tee /etc/apt/sources.list.d/kyr-deb-src.list >/dev/null
        fi
        $sudo_cmd env DEBIAN_FRONTEND=noninteractive apt-get update -q
    fi
    rm -rf "$dir"
    mkdir -p "$dir"
    (cd "$dir" && apt-get source -q "$package" >/dev/null)
}
