# Sourced by benchmarks: a private PulseAudio server set up as a desktop's
# (a stereo sink that suspends after 5 s of silence, shared memory on), on a
# socket in a folder of its own. The sink is a null sink: it takes sound at
# the pace of a sound card without one.
#
#   sound_server_start DIR   starts it; sets SOUND_SERVER_PID and exports
#                            PULSE_SERVER, so that every player started
#                            afterwards plays on it
#   sound_server_stop        ends it
#   sound_server_cpu_us      its CPU time so far in microseconds, all its
#                            threads (from the scheduler, finer than ticks)
#   sound_server_switches    its context switches so far (wakeups), all its
#                            threads

SOUND_SERVER_PID=""

sound_server_start() {
    local dir=$1
    mkdir -p "$dir/config" "$dir/runtime" "$dir/state"
    cat >"$dir/default.pa" <<PA
load-module module-null-sink sink_name=speakers rate=48000 channels=2
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/native
load-module module-suspend-on-idle
set-default-sink speakers
PA
    HOME="$dir" XDG_CONFIG_HOME="$dir/config" PULSE_RUNTIME_PATH="$dir/runtime" \
        PULSE_STATE_PATH="$dir/state" DBUS_SESSION_BUS_ADDRESS= PULSE_SERVER= \
        pulseaudio -n -F "$dir/default.pa" --daemonize=no --exit-idle-time=-1 \
        --use-pid-file=no --log-target=stderr >"$dir/server.log" 2>&1 &
    SOUND_SERVER_PID=$!
    export PULSE_SERVER="unix:$dir/native"
    for _ in $(seq 80); do
        pactl info >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "the private PulseAudio server did not start:" >&2
    cat "$dir/server.log" >&2
    return 1
}

sound_server_stop() {
    [ -n "$SOUND_SERVER_PID" ] || return 0
    kill "$SOUND_SERVER_PID" 2>/dev/null || true
    wait "$SOUND_SERVER_PID" 2>/dev/null || true
    SOUND_SERVER_PID=""
    unset PULSE_SERVER
}

sound_server_cpu_us() {
    cat /proc/"$SOUND_SERVER_PID"/task/*/schedstat | awk '{ ns += $1 } END { printf "%d\n", ns / 1000 }'
}

sound_server_switches() {
    cat /proc/"$SOUND_SERVER_PID"/task/*/status | awk '/ctxt_switches:/ { n += $2 } END { print n + 0 }'
}
