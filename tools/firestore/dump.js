#!/usr/bin/env node
// Prints documents from the emulator as JSON, read through the admin client
// the way the guild's bot reads them.
//
//   FIRESTORE_EMULATOR_HOST=host:port node dump.js [--project ID] [--kinds] PATH
//
// PATH with an even number of segments is a document: its fields are printed,
// or null when it does not exist. Otherwise PATH is a collection and a mapping
// from document id to fields is printed, ordered by id. Values appear as the
// bot sees them (forms of lib.js); with --kinds each value is printed in
// Firestore's own typed form instead ({"integerValue": "5"},
// {"doubleValue": 2}, {"mapValue": {...}}, ...), which tells integers from
// doubles.
"use strict";

const { connect, encode, fail } = require("./lib");

function kinds(fieldsProto) {
  const out = {};
  for (const [k, v] of Object.entries(fieldsProto)) out[k] = kindOf(v);
  return out;
}

function kindOf(v) {
  const kind = v.valueType || Object.keys(v).find((k) => k.endsWith("Value"));
  const x = v[kind];
  switch (kind) {
    case "mapValue":
      return { mapValue: kinds(x.fields || {}) };
    case "arrayValue":
      return { arrayValue: (x.values || []).map(kindOf) };
    case "integerValue":
      return { integerValue: String(x) };
    case "nullValue":
      return { nullValue: null };
    case "timestampValue": {
      const ms = Number(x.seconds) * 1000 + Math.floor((x.nanos || 0) / 1e6);
      return { timestampValue: new Date(ms).toISOString() };
    }
    case "bytesValue":
      return { bytesValue: Buffer.from(x).toString("base64") };
    default:
      return { [kind]: x };
  }
}

function view(snapshot, typed) {
  if (!snapshot.exists) return null;
  // The admin client keeps the typed fields it received beside the decoded
  // ones; they are the only place where an integer and a double differ.
  if (!typed) return encode(snapshot.data());
  if (!snapshot._fieldsProto) fail("dump", "--kinds: this admin client keeps no typed fields");
  return kinds(snapshot._fieldsProto);
}

async function main() {
  const args = process.argv.slice(2);
  let project = null;
  let typed = false;
  let path = null;
  for (let i = 0; i < args.length; i++) {
    if (args[i] === "--project") project = args[++i];
    else if (args[i] === "--kinds") typed = true;
    else if (path === null) path = args[i];
    else fail("dump", `unexpected argument: ${args[i]}`);
  }
  if (path === null) fail("dump", "usage: node dump.js [--project ID] [--kinds] PATH");
  const db = connect("dump", project);
  const segments = path.split("/").filter((s) => s.length > 0);
  let result;
  if (segments.length % 2 === 0) {
    result = view(await db.doc(segments.join("/")).get(), typed);
  } else {
    const snap = await db.collection(segments.join("/")).get();
    const docs = snap.docs.slice().sort((a, b) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
    result = {};
    for (const d of docs) result[d.id] = view(d, typed);
  }
  process.stdout.write(JSON.stringify(result) + "\n");
  await db.terminate();
}

main().catch((e) => fail("dump", e.message));
