// One list of bridge cases that every transport runs in the real page against the real control
// process: the body of an async function, evaluated in the page after the runner has defined
// `raw(text)` (one message sent as it stands through its transport, resolving with the reply's
// text). It returns the cases' outcomes as JSON: [{name, got, expected}], values as JSON texts.

// A reply as [id, ok, error], whatever the order of its keys.
const reply = (text) => {
  const r = JSON.parse(text);
  return [r.id, r.ok, r.error];
};
const outcome = (promise) => promise.then((value) => ({ value }), (error) => ({ error: String(error) }));

const cases = [
  ["version() gives the application's version", () => lumoHost.version(), "1.3.6"],
  ["invoke resolves with the command's reply", () => outcome(lumoHost.invoke("get_status", {})), { value: null }],
  ["an unknown command rejects with the dispatch's text", () => outcome(lumoHost.invoke("nope", {})),
    { error: "Command nope not found" }],
  ["a missing argument rejects with the dispatch's text", () => outcome(lumoHost.invoke("library_play", {})),
    { error: "invalid args `setId` for command `library_play`: command library_play missing required key setId" }],
  ["an event reaches the listener that registered it", async () => {
    const heard = new Promise((resolve) => {
      lumoHost.listen("wall://source", resolve).then(() => lumoHost.invoke("source_set", { source: "lazer" }));
    });
    return heard;
  }, "lazer"],
  ["a removed listener hears nothing more", async () => {
    const heard = [];
    const remove = await lumoHost.listen("wall://source", (p) => heard.push(p));
    remove();
    await new Promise((resolve) => {
      lumoHost.listen("wall://source", resolve).then(() => lumoHost.invoke("source_set", { source: "lazer" }));
    });
    return heard;
  }, []],
  ["a message whose cmd is no text is answered with the one text", async () =>
    reply(await raw('{"id":900001,"cmd":5,"args":{}}')), [900001, false, "invalid host message"]],
  ["a message whose args are an array is answered with the one text", async () =>
    reply(await raw('{"id":900002,"cmd":"get_status","args":[]}')), [900002, false, "invalid host message"]],
  ["setTheme resolves", () => lumoHost.setTheme("light").then(() => "set"), "set"],
];

const results = [];
for (const [name, run, expected] of cases) {
  let got;
  try {
    got = await run();
  } catch (e) {
    got = "threw: " + e;
  }
  results.push({ name, got: JSON.stringify(got) ?? "undefined", expected: JSON.stringify(expected) ?? "undefined" });
}
return JSON.stringify(results);
