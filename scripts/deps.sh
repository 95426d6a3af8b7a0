# Sourced by the set-up scripts: installs Debian packages only when missing.
ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "ok installed" || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
}

# promtool, which checks the daemon's Prometheus file, comes with Debian's
# prometheus package. Only that one program is taken from the package (into
# .tools/bin, where the build looks for it), so that no Prometheus server is
# installed and started on the machine.
ensure_promtool() {
    if command -v promtool >/dev/null || [ -x .tools/bin/promtool ]; then return 0; fi
    echo "Fetching promtool from the prometheus package"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    local work
    work=$(mktemp -d)
    chmod 755 "$work"  # apt downloads as its own unprivileged user
    $sudo apt-get update -qq
    (cd "$work" && apt-get download -qq prometheus >/dev/null 2>&1) ||
        (cd "$work" && $sudo apt-get download -qq prometheus >/dev/null)
    dpkg-deb --fsys-tarfile "$work"/prometheus_*.deb | tar -x -C "$work" ./usr/bin/promtool
    mkdir -p .tools/bin
    mv "$work/usr/bin/promtool" .tools/bin/promtool
    rm -rf "$work"
}
