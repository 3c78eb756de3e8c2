#!/usr/bin/env node
// Writes documents into the emulator through the admin client.
//
//   FIRESTORE_EMULATOR_HOST=host:port node seed.js [--project ID] [--merge] FILE.json|-
//
// FILE holds one JSON mapping from document path to the document's fields:
//   {"OdinVersionControl/velkaro": {"Version": 1.95},
//    "OdinGuild2/123456789012345678": {"approvalCode": "123456"},
//    "OdinData/Gone": null}
// Each document is replaced (with --merge: merged into the stored one); null
// deletes the document. Value forms: lib.js. All writes go in one batch.
// The project defaults to $GCLOUD_PROJECT, else "serindo-test".
"use strict";

const fs = require("fs");
const { connect, decode, fail } = require("./lib");

async function main() {
  const args = process.argv.slice(2);
  let project = null;
  let merge = false;
  let file = null;
  for (let i = 0; i < args.length; i++) {
    if (args[i] === "--project") project = args[++i];
    else if (args[i] === "--merge") merge = true;
    else if (file === null) file = args[i];
    else fail("seed", `unexpected argument: ${args[i]}`);
  }
  if (file === null) fail("seed", "usage: node seed.js [--project ID] [--merge] FILE.json|-");
  let docs;
  try {
    docs = JSON.parse(fs.readFileSync(file === "-" ? 0 : file, "utf8"));
  } catch (e) {
    fail("seed", `cannot read ${file}: ${e.message}`);
  }
  if (docs === null || typeof docs !== "object" || Array.isArray(docs))
    fail("seed", "the file must hold a mapping from document path to fields");

  const db = connect("seed", project);
  const batch = db.batch();
  for (const [path, fields] of Object.entries(docs)) {
    const ref = db.doc(path);
    if (fields === null) batch.delete(ref);
    else batch.set(ref, decode(db, fields), { merge });
  }
  await batch.commit();
  await db.terminate();
}

main().catch((e) => fail("seed", e.message));
