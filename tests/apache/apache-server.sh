# An Apache httpd of a test's own, for the scripts that serve a Korvella module through it (tests/apache/run,
# tests/design/run-generated, scripts/run-load-bench): Debian's server binary and modules, a configuration written
# into a temporary folder, a free loopback port, one child process with a pool of threads (the threaded MPM, as the
# module needs), run as "nobody" when the script runs as root. Sourced; the script calls apache_cleanup when it exits
# (trap), which stops the server and removes the folder whatever the outcome.
#
#   apache_prepare                       makes $apache_work (app/, conf/, logs/, run/, htdocs/, tmp/)
#   apache_config NAME FILE LOCATION     writes conf/httpd.conf loading module NAME from FILE at LOCATION (NAME "-":
#                                        neither, the appended configuration does); the configuration read from
#                                        standard input is appended
#   apache_config_test                   tests the configuration as apache_start would write it (apache2 -t):
#                                        prints what the server says, answers its status
#   apache_start                         starts it; sets apache_url ("http://127.0.0.1:PORT") and apache_pid
#   apache_start_refused                 a start that must fail: prints the error log, answers 1 when it started
#   apache_graceful_stop                 lets the requests under way finish and waits for the server to end
#   apache_cpu_ticks                     the processor time the server and its child have used, in clock ticks
#   apache_cleanup                       stops the server when it runs and removes the folder
# APACHE_THREADS: the threads of its one child process (default 16); APACHE_ACCESS_LOG=off: no access log
# (logs/access.log otherwise). For configurations the module must refuse: APACHE_MPM=prefork (the event MPM
# otherwise), APACHE_SERVER_LIMIT (child processes the event MPM may run, default 1).

readonly apache_bin=${KORVELLA_APACHE:-/usr/sbin/apache2}
readonly apache_modules=${KORVELLA_APACHE_MODULES:-/usr/lib/apache2/modules}
readonly apache_start_tries=3
readonly apache_start_wait_ticks=300   # tenths of a second: a bound on a hang only
# The runtime keeps per-thread data of the initial-exec model, for which a library loaded after the server started
# needs static TLS room kept free (docs/deployment.md).
readonly apache_tunables=glibc.rtld.optional_static_tls=65536
apache_work=
apache_pid=
apache_url=
apache_as=()

apache_fail() {
  echo "apache: $*" >&2
  exit 1
}

apache_cleanup() {
  if [[ -n $apache_pid ]]; then
    kill -TERM "$apache_pid" 2>/dev/null || true
    wait "$apache_pid" 2>/dev/null || true
    apache_pid=
  fi
  if [[ -n $apache_work ]]; then rm -rf -- "$apache_work"; fi
  apache_work=
}

apache_prepare() {
  [[ -x $apache_bin ]] || apache_fail "no Apache httpd at $apache_bin (apt-get install apache2)"
  [[ -f $apache_modules/mod_mpm_event.so ]] || apache_fail "no Apache modules in $apache_modules"
  apache_work=$(mktemp -d "${TMPDIR:-/tmp}/korvella-apache.XXXXXX")
  mkdir -p "$apache_work"/{app,conf,logs,run,htdocs,tmp}
  chmod 755 "$apache_work"
}

# apache_install_module MODULE BUILD: puts MODULE into the application folder, with the shared libraries of BUILD it
# loads beside it in app/lib. Apache runs as "nobody" under root, and the build tree (its path written into the
# module) may be closed to that user.
apache_install_module() {
  local module=$1 build=$2
  cp "$module" "$apache_work/app/"
  mkdir -p "$apache_work/app/lib"
  ldd "$module" | awk -v tree="$build/" 'index($3, tree) == 1 { print $3 }' | xargs -r cp -t "$apache_work/app/lib"
}

apache_free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

apache_config() {
  local name=$1 file=$2 location=$3 threads=${APACHE_THREADS:-16}
  apache_module_line=
  apache_location_block=
  if [[ $name != - ]]; then
    apache_module_line="LoadModule $name \"$file\""
    apache_location_block="<Location \"$location\">
  KorvellaApplication On
</Location>"
  fi
  apache_threads=$threads
  cat >"$apache_work/conf/extra.conf"
}

# The MPM's part of the configuration: by default one child process with a pool of threads, never replaced.
apache_mpm_config() {
  local m=$apache_modules limit=${APACHE_SERVER_LIMIT:-1}
  if [[ ${APACHE_MPM:-event} == prefork ]]; then
    printf 'LoadModule mpm_prefork_module "%s/mod_mpm_prefork.so"\nStartServers 1\n' "$m"
    return
  fi
  cat <<CONF
LoadModule mpm_event_module "$m/mod_mpm_event.so"
# Sessions live in the memory of one process: one child, never replaced, whose threads serve every request.
ServerLimit $limit
StartServers 1
ThreadLimit $apache_threads
ThreadsPerChild $apache_threads
MaxRequestWorkers $((apache_threads * limit))
MinSpareThreads 1
MaxSpareThreads $apache_threads
MaxConnectionsPerChild 0
CONF
}

# The configuration for PORT.
apache_write_config() {
  local port=$1 m=$apache_modules access_log=
  [[ ${APACHE_ACCESS_LOG:-on} == off ]] || access_log="CustomLog \"$apache_work/logs/access.log\" \"%h \\\"%r\\\" %>s %b\""
  cat >"$apache_work/conf/httpd.conf" <<CONF
ServerRoot "$apache_work"
ServerName 127.0.0.1
Listen 127.0.0.1:$port
PidFile "$apache_work/run/httpd.pid"
DefaultRuntimeDir "$apache_work/run"
ErrorLog "$apache_work/logs/error.log"
LogLevel notice
$access_log
DocumentRoot "$apache_work/htdocs"
$(apache_mpm_config)
LoadModule authz_core_module "$m/mod_authz_core.so"
LoadModule authn_core_module "$m/mod_authn_core.so"
LoadModule authn_file_module "$m/mod_authn_file.so"
LoadModule authz_user_module "$m/mod_authz_user.so"
LoadModule auth_basic_module "$m/mod_auth_basic.so"
$apache_module_line
GracefulShutdownTimeout 60
# Browsers and the load client keep their connections: Apache's default would end one after 100 requests.
KeepAlive On
MaxKeepAliveRequests 0
KeepAliveTimeout 60
$apache_location_block
Include "$apache_work/conf/extra.conf"
CONF
}

apache_config_test() {
  apache_write_config 1   # a test binds no port
  TMPDIR=$apache_work/tmp LD_LIBRARY_PATH=$apache_work/app/lib GLIBC_TUNABLES=$apache_tunables "$apache_bin" \
    -d "$apache_work" -f "$apache_work/conf/httpd.conf" -t 2>&1
}

# Runs the server as "nobody" when the script runs as root.
apache_drop_root() {
  if [[ $(id -u) -eq 0 ]]; then
    chown -R nobody:"$(id -gn nobody)" "$apache_work"
    apache_as=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
  fi
}

# Starts the server on PORT (apache_pid): answers 0 once it answers requests (apache_url set), 1 when it ended
# before.
apache_launch() {
  local port=$1 tick code
  apache_write_config "$port"
  rm -f "$apache_work/logs/error.log"
  TMPDIR=$apache_work/tmp LD_LIBRARY_PATH=$apache_work/app/lib GLIBC_TUNABLES=$apache_tunables "${apache_as[@]}" "$apache_bin" -d "$apache_work" -f "$apache_work/conf/httpd.conf" \
    -DFOREGROUND >"$apache_work/logs/console.log" 2>&1 &
  apache_pid=$!
  for ((tick = 0; tick < apache_start_wait_ticks; ++tick)); do
    kill -0 "$apache_pid" 2>/dev/null || break
    code=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/" || true)
    if [[ $code != 000 ]]; then
      apache_url=http://127.0.0.1:$port
      return 0
    fi
    sleep 0.1
  done
  wait "$apache_pid" 2>/dev/null || true
  apache_pid=
  return 1
}

apache_start() {
  apache_drop_root
  local try
  for ((try = 0; try < apache_start_tries; ++try)); do
    apache_launch "$(apache_free_port)" && return 0
    # A port taken in the meantime is tried again with another; any other failure ends here.
    grep -q 'Address already in use' "$apache_work/logs/console.log" "$apache_work/logs/error.log" 2>/dev/null || break
  done
  cat "$apache_work/logs/console.log" "$apache_work/logs/error.log" >&2 2>/dev/null || true
  apache_fail "Apache httpd did not start"
}

# A start that must fail: prints the server's error log once it ended; answers 1 (the server stopped again) when it
# started instead.
apache_start_refused() {
  apache_drop_root
  if apache_launch "$(apache_free_port)"; then
    kill -TERM "$apache_pid" 2>/dev/null || true
    wait "$apache_pid" 2>/dev/null || true
    apache_pid=
    return 1
  fi
  cat "$apache_work/logs/error.log" 2>/dev/null || true
}

# SIGWINCH is Apache's graceful stop: the child finishes the requests under way, ends (the module frees its
# sessions then), and the server exits.
apache_graceful_stop() {
  [[ -n $apache_pid ]] || return 1
  kill -WINCH "$apache_pid"
  local status=0
  wait "$apache_pid" || status=$?
  apache_pid=
  return "$status"
}

apache_cpu_ticks() {
  local pid ticks=0
  for pid in "$apache_pid" $(pgrep -P "$apache_pid" || true); do
    ticks=$((ticks + $(awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null || echo 0)))
  done
  echo "$ticks"
}
