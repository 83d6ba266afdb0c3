// A setter sent to the page host the way another page or a rebinding name would send it: refused
// before anything runs, so the user's settings file stays as it was; the same call sent rightly
// does change it.

import { test, after, before } from "node:test";
import assert from "node:assert/strict";
import { request } from "node:http";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { startPageHost, eventually } from "./support/page_host.mjs";

let host;

before(async () => {
  host = await startPageHost({ settings: { fail: false } });
});

after(async () => {
  if (host?.stop) assert.equal((await host.stop()).code, 0, host.stderr());
});

// One POST with the headers given as they stand (node's http keeps a Host header it is handed).
function post(path, headers, body) {
  return new Promise((done, fail) => {
    const req = request({ host: "127.0.0.1", port: host.port, method: "POST", path, headers }, (res) => {
      res.resume();
      res.on("end", () => done(res.statusCode));
    });
    req.on("error", fail);
    req.end(body);
  });
}

test("a setter with a wrong token, Host or Origin is refused and leaves settings.json unchanged", async () => {
  const settingsFile = join(host.dirs.config, "com.velthar.lumo", "settings.json");
  const before = readFileSync(settingsFile, "utf8");
  const token = new URL(host.base).pathname.split("/")[1];
  const good = { Host: `127.0.0.1:${host.port}`, "Content-Type": "application/json" };
  const body = JSON.stringify({ id: 1, cmd: "set_fail", args: { on: true } });
  const refusals = [
    ["a wrong token", "/" + "0".repeat(32) + "/invoke", good, 403],
    ["no token", "/invoke", good, 403],
    ["Host localhost", `/${token}/invoke`, { ...good, Host: `localhost:${host.port}` }, 403],
    ["Host evil.test", `/${token}/invoke`, { ...good, Host: `evil.test:${host.port}` }, 403],
    ["a foreign Origin", `/${token}/invoke`, { ...good, Origin: "http://evil.test" }, 403],
  ];
  for (const [name, path, headers, status] of refusals) {
    const got = await post(path, headers, body);
    assert.equal(got, status, name);
    assert.equal(readFileSync(settingsFile, "utf8"), before, name + " changed the settings");
  }

  // The page's own call of the same setter is the one that writes.
  const page = await fetch(host.url);
  assert.equal(page.status, 200);
  assert.equal(await post(`/${token}/invoke`, good, body), 200);
  assert.ok(
    await eventually(() => JSON.parse(readFileSync(settingsFile, "utf8")).fail === true),
    "the accepted setter wrote the file",
  );
});
