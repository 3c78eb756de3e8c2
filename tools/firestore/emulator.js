#!/usr/bin/env node
// Runs a local Firestore emulator that speaks Firestore's gRPC API (v1) on a
// loopback address, with an empty in-memory database.
//
//   node emulator.js [--host 127.0.0.1] [--port 0] [--exit-on-stdin-eof]
//
// Port 0 (the default) lets the system pick a free port. Once the server
// listens, exactly one line is printed on standard output:
//
//   FIRESTORE_EMULATOR_HOST=127.0.0.1:<port>
//
// Everything else goes to standard error. The emulator stops on SIGTERM,
// SIGINT or SIGHUP, when the process that started it goes away (so a test that
// dies never leaves one behind) and, with --exit-on-stdin-eof, when its
// standard input reaches end of file.
"use strict";

const { FirestoreServer } = require("@firestore-emulator/server");
const { ServerCredentials } = require("@grpc/grpc-js");

function parseArgs(argv) {
  const opts = { host: "127.0.0.1", port: 0, stdinEof: false };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    const next = () => {
      if (i + 1 >= argv.length) fail(`${arg} needs a value`);
      return argv[++i];
    };
    if (arg === "--host") opts.host = next();
    else if (arg === "--port") opts.port = Number(next());
    else if (arg === "--exit-on-stdin-eof") opts.stdinEof = true;
    else if (arg === "-h" || arg === "--help") {
      process.stdout.write("usage: node emulator.js [--host 127.0.0.1] [--port 0] [--exit-on-stdin-eof]\n");
      process.exit(0);
    } else fail(`unknown argument: ${arg}`);
  }
  if (!Number.isInteger(opts.port) || opts.port < 0 || opts.port > 65535) fail("--port must be 0..65535");
  if (!isLoopback(opts.host)) fail(`--host must be a loopback address, not ${opts.host}`);
  return opts;
}

function isLoopback(host) {
  return host === "localhost" || host === "::1" || /^127\.\d{1,3}\.\d{1,3}\.\d{1,3}$/.test(host);
}

function fail(message) {
  process.stderr.write(`emulator: ${message}\n`);
  process.exit(2);
}

const opts = parseArgs(process.argv.slice(2));
const emulator = new FirestoreServer();
// The package's own start() listens on every interface; bind its gRPC server
// to the loopback address only.
const grpcServer = emulator.server;
const address = opts.host.includes(":") ? `[${opts.host}]:${opts.port}` : `${opts.host}:${opts.port}`;

let stopping = false;
function stop(reason) {
  if (stopping) return;
  stopping = true;
  process.stderr.write(`emulator: stopping (${reason})\n`);
  try {
    grpcServer.forceShutdown();
  } finally {
    process.exit(0);
  }
}

grpcServer.bindAsync(address, ServerCredentials.createInsecure(), (err, port) => {
  if (err) fail(`cannot listen on ${address}: ${err.message}`);
  const shown = opts.host.includes(":") ? `[${opts.host}]` : opts.host;
  process.stdout.write(`FIRESTORE_EMULATOR_HOST=${shown}:${port}\n`);
});

for (const sig of ["SIGTERM", "SIGINT", "SIGHUP"]) process.on(sig, () => stop(sig));

// End with the parent: its pid changes (re-parenting) when it exits.
const parent = process.ppid;
setInterval(() => {
  if (process.ppid !== parent) stop("parent exited");
}, 500).unref();

if (opts.stdinEof) {
  process.stdin.on("end", () => stop("standard input closed"));
  process.stdin.on("error", () => stop("standard input closed"));
  process.stdin.resume();
}
