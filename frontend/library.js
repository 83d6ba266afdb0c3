// The library view.

async function loadLibrary() {
  const status = await invoke("library_refresh", { refresh: false, source: state.source });
  const sets = status && Array.isArray(status.sets) ? status.sets : [];
  state.library = status;
  state.setsById = new Map();
  for (const s of sets) if (s && typeof s.id === "string") state.setsById.set(s.id, s);
  state.nowTrack = null;
  clearPreview();
}
