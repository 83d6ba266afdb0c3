// The loopback back-end and the page host are for tests only: the program users run carries
// none of their code.

import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { binaryDir } from "./support/page_host.mjs";

test("build/bin/lumo holds none of the loopback back-end's strings", (t) => {
  const program = join(binaryDir, "bin", "lumo");
  if (!existsSync(program)) return t.skip("lumo is not built");
  const bytes = readFileSync(program);
  for (const text of ["LUMO_PAGE_URL", "window.lumoLoopback =", "event stream cut", "cannot listen on 127.0.0.1",
                      "lumo-page-host"]) {
    assert.equal(bytes.indexOf(Buffer.from(text)), -1, text);
  }
  // The check itself finds what is there.
  const host = join(binaryDir, "bin", "lumo-page-host");
  if (existsSync(host)) assert.notEqual(readFileSync(host).indexOf(Buffer.from("LUMO_PAGE_URL")), -1);
});
