// Shared by seed.js and dump.js: the connection to the emulator through the
// admin client (as the guild's bot connects) and the JSON forms of values.
//
// Values in JSON files: texts, numbers, booleans, null, lists and mappings are
// themselves (a whole number is stored as an integer, any other as a double,
// as the admin client does). Kinds that JSON lacks are written as a mapping
// with one "$" key:
//   {"$timestamp": "2024-05-01T13:05:09.123Z"}   timestamp (RFC 3339)
//   {"$integer": "9007199254740993"}             integer beyond 2^53
//   {"$bytes": "<base64>"}                       bytes
//   {"$geopoint": [latitude, longitude]}         geo point
//   {"$reference": "Collection/doc"}             document reference
"use strict";

// Nothing here may reach beyond the emulator: without a credential of its own
// Google's auth library would look for a cloud metadata server
// (169.254.169.254, metadata.google.internal) to find one.
process.env.METADATA_SERVER_DETECTION = "none";

const admin = require("firebase-admin");
const { getFirestore, Timestamp, GeoPoint, DocumentReference } = require("firebase-admin/firestore");

function fail(tool, message) {
  process.stderr.write(`${tool}: ${message}\n`);
  process.exit(2);
}

function connect(tool, project) {
  if (!process.env.FIRESTORE_EMULATOR_HOST) fail(tool, "FIRESTORE_EMULATOR_HOST is not set (host:port of the emulator)");
  const projectId = project || process.env.GCLOUD_PROJECT || "serindo-test";
  const app = admin.initializeApp({ projectId });
  const db = getFirestore(app);
  db.settings({ useBigInt: true });
  return db;
}

function decode(db, value) {
  if (Array.isArray(value)) return value.map((v) => decode(db, v));
  if (value === null || typeof value !== "object") return value;
  const keys = Object.keys(value);
  if (keys.length === 1 && keys[0].startsWith("$")) {
    const v = value[keys[0]];
    switch (keys[0]) {
      case "$timestamp":
        return Timestamp.fromDate(new Date(v));
      case "$integer":
        return BigInt(v);
      case "$bytes":
        return Buffer.from(v, "base64");
      case "$geopoint":
        return new GeoPoint(v[0], v[1]);
      case "$reference":
        return db.doc(v);
      default:
        throw new Error(`unknown tagged value ${keys[0]}`);
    }
  }
  const out = {};
  for (const k of keys) out[k] = decode(db, value[k]);
  return out;
}

function encode(value) {
  if (value === null || value === undefined) return null;
  if (typeof value === "bigint") {
    const n = Number(value);
    return Number.isSafeInteger(n) ? n : { $integer: value.toString() };
  }
  if (Array.isArray(value)) return value.map(encode);
  if (value instanceof Timestamp) return { $timestamp: value.toDate().toISOString() };
  if (value instanceof GeoPoint) return { $geopoint: [value.latitude, value.longitude] };
  if (value instanceof DocumentReference) return { $reference: value.path };
  if (Buffer.isBuffer(value) || value instanceof Uint8Array) return { $bytes: Buffer.from(value).toString("base64") };
  if (typeof value === "object") {
    const out = {};
    for (const k of Object.keys(value)) out[k] = encode(value[k]);
    return out;
  }
  return value;
}

module.exports = { connect, decode, encode, fail };
