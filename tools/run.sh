#!/usr/bin/env bash
# Installs what is missing, builds Solvenna and starts it.
#
#   bash tools/run.sh          the program, with your own profile
#   bash tools/run.sh --demo   the program against the fake chat server (sample chat, looped)
#                              and the fake guard service, in a profile of its own
#                              (build/demo-data), so it can be tried without TikTok
#
# In the demo, type into the console once (the demo profile remembers it):
#   Ostrel 合言葉  ostrel
#   TikTok ID      any, e.g. demo_streamer
#   詳細設定 → the guard service address  http://127.0.0.1:8787
#   (leave the chat address empty: the fake chat server listens on the default address)
# then press 保存して監視スタート. Quit with the tray menu's "Solvenna を終了"; the fake
# servers stop with the program.
set -euo pipefail
cd "$(dirname "$0")/.."

demo=0
case "${1:-}" in
    "") ;;
    --demo) demo=1 ;;
    -h | --help)
        sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
    *)
        echo "run: unknown option $1 (use --demo or nothing)" >&2
        exit 2
        ;;
esac

bash tools/setup.sh
bash tools/build.sh
if [ ! -x build/solvenna ]; then
    echo "run: the desktop shell is not built yet (build/solvenna is missing)" >&2
    exit 1
fi
if [ "$(id -u)" -eq 0 ]; then
    # Chromium's sandbox refuses to start for root; the README's commands run as root.
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "run: no display (DISPLAY is not set); start it from a desktop session" >&2
    exit 1
fi
if ((!demo)); then
    exec build/solvenna
fi

CHAT_PORT=21213
SERVICE_PORT=8787
for port in "$CHAT_PORT" "$SERVICE_PORT"; do
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
        echo "run: port $port on 127.0.0.1 is taken (TikFinity Desktop or an earlier demo?)" >&2
        exit 1
    fi
done

pids=()
stop_fakes() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap stop_fakes EXIT
trap 'exit 130' INT TERM

node tools/fake-guard-service --port "$SERVICE_PORT" &
pids+=($!)
node tools/fake-tikfinity --port "$CHAT_PORT" --file tools/fake-tikfinity/sample-chat.jsonl \
    --rate 0.5 --loop &
pids+=($!)

cat <<EOF

Solvenna demo: fake chat on ws://127.0.0.1:$CHAT_PORT/, fake guard service on http://127.0.0.1:$SERVICE_PORT
In the console type once:  Ostrel 合言葉 "ostrel", any TikTok ID (e.g. demo_streamer),
  and under 詳細設定 the service address http://127.0.0.1:$SERVICE_PORT; then 保存して監視スタート.
Quit from the tray menu: "Solvenna を終了".

EOF

mkdir -p build/demo-data
# Qt puts the page storage under the XDG data folder; a folder of its own keeps the demo's
# settings apart from a real installation's.
XDG_DATA_HOME="$PWD/build/demo-data" build/solvenna
