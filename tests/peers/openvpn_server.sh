#!/usr/bin/env bash
# Runs a real OpenVPN 2.6 server for tests, with a throwaway EC CA and server
# certificate made at start. Needs root (it opens a tun device) and the
# Debian openvpn and openssl packages.
#
#   openvpn_server.sh start DIR ADDRESS PROTO PORT [--tls-crypt] [--tunnel]
#       DIR      an empty directory that the server may use (keys, log, PID)
#       ADDRESS  numeric address to bind, e.g. 127.0.0.1 or ::1
#       PROTO    udp or tcp
#       PORT     port to listen on
#       --tls-crypt  also wrap the control channel with a fresh tls-crypt key, so
#                    the server drops every packet that is not wrapped with it
#       --tunnel     carry traffic: the server's tun device gets 10.214.0.1/24
#                    and a client certificate is made for `client`
#     Waits until the server has started and prints its PID.
#
#   openvpn_server.sh client DIR SERVER_DIR ADDRESS PORT
#       Connects a client over UDP to a --tunnel server started with SERVER_DIR
#       (its CA and client certificate), checking the server's certificate. Its
#       tun0 gets the pushed address; routes are left to the caller. Waits
#       until the tunnel is up and prints the client's PID.
#
#   openvpn_server.sh stop DIR
#       Stops the server started with that DIR (by its PID) and waits for it.
#
# Without --tunnel the tun device is never configured (--ifconfig-noexec, --route-noexec), so
# servers leave addresses and routes alone and several can run side by side,
# also inside network namespaces: ip netns exec NS openvpn_server.sh start ...
set -euo pipefail

START_TIMEOUT_SECONDS=15

usage() {
  sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2
  exit 2
}

make_keys() {
  local dir=$1
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout "$dir/ca.key" -out "$dir/ca.crt" -days 2 -subj "/CN=Throwaway test CA" \
    -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout "$dir/server.key" -out "$dir/server.csr" -subj "/CN=test-server" 2>/dev/null
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n' \
    >"$dir/server.ext"
  openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.crt" -CAkey "$dir/ca.key" \
    -CAcreateserial -days 2 -extfile "$dir/server.ext" -out "$dir/server.crt" 2>/dev/null
}

make_client_keys() {
  local dir=$1
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout "$dir/client.key" -out "$dir/client.csr" -subj "/CN=test-client" 2>/dev/null
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=clientAuth\n' \
    >"$dir/client.ext"
  openssl x509 -req -in "$dir/client.csr" -CA "$dir/ca.crt" -CAkey "$dir/ca.key" \
    -CAcreateserial -days 2 -extfile "$dir/client.ext" -out "$dir/client.crt" 2>/dev/null
}

# Waits for the daemon whose files are in DIR to finish starting, and prints its PID.
wait_started() {
  local dir=$1 waited=0
  until grep -q "Initialization Sequence Completed" "$dir/openvpn.log" 2>/dev/null; do
    if [ -s "$dir/openvpn.pid" ] && ! kill -0 "$(cat "$dir/openvpn.pid")" 2>/dev/null; then
      echo "openvpn exited while starting:" >&2
      tail -n 20 "$dir/openvpn.log" >&2
      exit 1
    fi
    if [ "$waited" -ge $((START_TIMEOUT_SECONDS * 10)) ]; then
      echo "openvpn did not start within ${START_TIMEOUT_SECONDS}s:" >&2
      tail -n 20 "$dir/openvpn.log" >&2
      stop "$dir"
      exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  cat "$dir/openvpn.pid"
}

start() {
  [ $# -ge 4 ] || usage
  local dir=$1 address=$2 proto=$3 port=$4 tls_crypt="" tunnel=""
  shift 4
  for option in "$@"; do
    case $option in
      --tls-crypt) tls_crypt=1 ;;
      --tunnel) tunnel=1 ;;
      *) usage ;;
    esac
  done
  local family=4
  [[ $address == *:* ]] && family=6
  case $proto in
    udp) proto="udp$family" ;;
    tcp) proto="tcp$family-server" ;;
    *) usage ;;
  esac

  mkdir -p "$dir"
  make_keys "$dir"
  local extra=()
  if [ -n "$tls_crypt" ]; then
    openvpn --genkey tls-crypt "$dir/tls-crypt.key" >/dev/null
    extra+=(--tls-crypt "$dir/tls-crypt.key")
  fi
  if [ -n "$tunnel" ]; then
    make_client_keys "$dir"
    extra+=(--server 10.214.0.0 255.255.255.0)
  else
    extra+=(--server 10.213.0.0 255.255.255.0 --ifconfig-noexec --route-noexec)
  fi

  rm -f "$dir/openvpn.pid" "$dir/openvpn.log"
  openvpn --daemon --writepid "$dir/openvpn.pid" --log "$dir/openvpn.log" --verb 3 \
    --topology subnet --dev tun --disable-dco \
    --proto "$proto" --local "$address" --lport "$port" \
    --ca "$dir/ca.crt" --cert "$dir/server.crt" --key "$dir/server.key" --dh none \
    "${extra[@]}"
  wait_started "$dir"
}

client() {
  [ $# -eq 4 ] || usage
  local dir=$1 server_dir=$2 address=$3 port=$4
  mkdir -p "$dir"
  rm -f "$dir/openvpn.pid" "$dir/openvpn.log"
  openvpn --daemon --writepid "$dir/openvpn.pid" --log "$dir/openvpn.log" --verb 3 \
    --client --dev-type tun --dev tun0 --disable-dco --nobind --route-noexec \
    --proto udp4 --remote "$address" "$port" --remote-cert-tls server \
    --ca "$server_dir/ca.crt" --cert "$server_dir/client.crt" --key "$server_dir/client.key"
  wait_started "$dir"
}

stop() {
  [ $# -eq 1 ] || usage
  local dir=$1 pid
  [ -s "$dir/openvpn.pid" ] || return 0
  pid=$(cat "$dir/openvpn.pid")
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
}

command=${1:-}
[ $# -gt 0 ] && shift
case $command in
  start) start "$@" ;;
  client) client "$@" ;;
  stop) stop "$@" ;;
  *) usage ;;
esac
