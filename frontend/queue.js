// The queue view.

async function refreshQueue() {
  try {
    const items = await invoke("queue", {});
    state.queue = Array.isArray(items) ? items : [];
  } catch (e) {
    return;
  }
  setText($("queue-count"), String(state.queue.length));
}
