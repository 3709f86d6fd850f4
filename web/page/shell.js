// The shell page: one Ruffle player per player of the host, bridged to kivplayer over a WebSocket.
// The host sends the players' state and its orders; the page sends the movies' commands, the
// moment each movie has loaded, and the answers the host waits for.
"use strict";

(() => {
  // The token has become a cookie: keep it out of the address, the history and any copy of it.
  if (location.search) history.replaceState(null, "", "/");

  const stage = document.getElementById("stage");
  const debugPanel = document.getElementById("debug");
  const debugLog = document.getElementById("debug-log");
  const players = new Map();  // id -> {id, gen, el, loaded, poll}
  const ruffle = window.RufflePlayer.newest();

  // What tests and the debug panel read.
  const kiv = (window.kiv = { log: [], connected: false, closed: false, players });

  const socket = new WebSocket(`ws://${location.host}/.kiv/socket`);
  const send = (message) => {
    if (socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(message));
  };
  const answer = (req, fields) => send({ op: "answer", req, ...fields });

  // The log is drawn only while the panel is shown: appending to a long text on every command
  // would cost each round trip more as a session goes on.
  function showLog() {
    debugLog.textContent = kiv.log.join("\n") + "\n";
    debugLog.scrollTop = debugLog.scrollHeight;
  }

  function addLog(line) {
    kiv.log.push(line);
    if (kiv.log.length > 5000) kiv.log.shift();
    if (!debugPanel.hidden) showLog();
  }

  function showStatus(text) {
    const status = document.getElementById("status");
    status.textContent = text;
    status.hidden = !text;
  }

  // --- players ---------------------------------------------------------------------------------

  function createPlayer(id) {
    const el = ruffle.createPlayer();
    stage.append(el);
    const player = { id, gen: 0, el, loaded: false, poll: 0 };
    el.ruffle().addFSCommandHandler((command, args) => {
      player.loaded = true;
      send({ op: "fscommand", id, gen: player.gen, command: String(command),
             args: args === undefined || args === null ? "" : String(args) });
      return true;
    });
    players.set(id, player);
    return player;
  }

  // The course movie plays in _level1 of the wrapper; it has loaded when its frames have.
  function watchLoading(player) {
    clearInterval(player.poll);
    const gen = player.gen;
    player.poll = setInterval(() => {
      if (player.gen !== gen || player.loaded) {
        clearInterval(player.poll);
        return;
      }
      try {
        const loaded = Number(player.el.hostGet("_framesloaded"));
        const total = Number(player.el.hostGet("_totalframes"));
        if (total > 0 && loaded >= total) {
          player.loaded = true;
          clearInterval(player.poll);
          send({ op: "loaded", id: player.id, gen });
        }
      } catch (error) {
        // The wrapper has not registered its functions yet.
      }
    }, 30);
  }

  function updatePlayer(state) {
    const player = players.get(state.id) || createPlayer(state.id);
    const el = player.el;
    el.style.visibility = state.visible ? "visible" : "hidden";
    el.style.backgroundColor = state.bgcolor || "";
    if (state.gen !== player.gen && state.wrapper) {
      player.gen = state.gen;
      player.loaded = false;
      player.movie = state.movie;
      const options = {
        url: state.wrapper,
        base: location.origin + state.base,
        parameters: Object.fromEntries(state.parameters),
        allowScriptAccess: state.scriptAccess,
        preferredRenderer: "canvas",
        scale: state.scale,
        quality: state.quality,
        contextMenu: state.menu ? "on" : "off",
        menu: state.menu,
        letterbox: "on",
      };
      if (state.bgcolor) options.backgroundColor = state.bgcolor;
      el.ruffle().load(options).catch((error) => addLog(`load failed: ${state.movie}: ${error}`));
      watchLoading(player);
      // The newest movie takes the keyboard, as the original window gave it to its player.
      if (state.visible) el.focus();
    }
  }

  function disposePlayer(id) {
    const player = players.get(id);
    if (!player) return;
    clearInterval(player.poll);
    player.gen = -1;
    players.delete(id);
    player.el.remove();
  }

  // Calls one of the wrapper's functions; false when the movie cannot take it yet.
  function callMovie(message, name, ...args) {
    const player = players.get(message.id);
    if (!player || player.gen !== message.gen) return false;
    try {
      player.el[name](...args);
      return true;
    } catch (error) {
      addLog(`${name} failed: ${error}`);
      return false;
    }
  }

  function readVariable(message) {
    const player = players.get(message.id);
    if (!player || player.gen !== message.gen) return answer(message.req, { error: "no player" });
    try {
      const value = player.el.hostGet(message.path);
      answer(message.req, { value: value === undefined ? "undefined" : value === null ? "null" : String(value) });
    } catch (error) {
      answer(message.req, { error: String(error) });
    }
  }

  function base64(bytes) {
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }

  // The player's current frame at its size on the page, as RGBA.
  function capture(message) {
    const player = players.get(message.id);
    const canvas = player && player.el.shadowRoot && player.el.shadowRoot.querySelector("canvas");
    if (!canvas) return answer(message.req, { error: "no frame" });
    const width = Math.max(1, player.el.clientWidth);
    const height = Math.max(1, player.el.clientHeight);
    const copy = document.createElement("canvas");
    copy.width = width;
    copy.height = height;
    const context = copy.getContext("2d");
    context.drawImage(canvas, 0, 0, width, height);
    const pixels = context.getImageData(0, 0, width, height).data;
    answer(message.req, { width, height, rgba: base64(pixels) });
  }

  // --- dialogs ---------------------------------------------------------------------------------

  const modal = document.getElementById("modal");
  const dialogForm = document.getElementById("dialog");
  const dialogCaption = document.getElementById("dialog-caption");
  const dialogText = document.getElementById("dialog-text");
  const dialogInput = document.getElementById("dialog-input");
  const dialogList = document.getElementById("dialog-list");
  const dialogCancel = document.getElementById("dialog-cancel");
  let dialogDone = null;

  function openDialog(message) {
    dialogInput.hidden = true;
    dialogList.hidden = true;
    dialogCancel.hidden = false;
    dialogList.textContent = "";
    if (message.kind === "message") {
      dialogCaption.textContent = message.caption;
      dialogText.textContent = message.text;
      dialogCancel.hidden = true;
      dialogDone = () => answer(message.req, { value: "" });
    } else if (message.kind === "save") {
      dialogCaption.textContent = "Save as";
      dialogText.textContent = `File name (${message.filter.split("|").filter((_, i) => i % 2 === 0).join(", ")}):`;
      dialogInput.hidden = false;
      let start = message.initialDir || "";
      if (start && !start.endsWith("/")) start += "/";
      dialogInput.value = start + (message.fileName ? message.fileName.split(/[\\/]/).pop() : "");
      dialogDone = () => answer(message.req, { value: dialogInput.value });
    } else if (message.kind === "printer") {
      dialogCaption.textContent = "Print setup";
      if (message.printers.length === 0) {
        dialogText.textContent = "No printer is installed.";
        dialogDone = () => answer(message.req, { cancel: true });
      } else {
        dialogText.textContent = "Printer:";
        dialogList.hidden = false;
        for (const printer of message.printers) {
          const option = document.createElement("option");
          option.value = printer.name;
          option.textContent = `${printer.name} — ${printer.paper || "printer default paper"}`;
          option.selected = printer.name === message.current || (!message.current && printer.default);
          dialogList.append(option);
        }
        if (dialogList.selectedIndex < 0) dialogList.selectedIndex = 0;
        dialogDone = () => answer(message.req, { value: dialogList.value });
      }
    } else {
      return answer(message.req, { cancel: true });
    }
    dialogCancel.onclick = () => closeDialog(() => answer(message.req, { cancel: true }));
    modal.hidden = false;
    (dialogInput.hidden ? document.getElementById("dialog-ok") : dialogInput).focus();
  }

  function closeDialog(reply) {
    modal.hidden = true;
    dialogDone = null;
    reply();
  }

  dialogForm.addEventListener("submit", (event) => {
    event.preventDefault();
    if (dialogDone) closeDialog(dialogDone);
  });

  // --- the host's orders -----------------------------------------------------------------------

  const orders = {
    hello(message) {
      kiv.connected = true;
      showStatus("");
      kiv.log.length = 0;
      for (const line of message.log) addLog(line);
    },
    player: updatePlayer,
    dispose(message) { disposePlayer(message.id); },
    set(message) { callMovie(message, "hostSet", message.path, message.value); },
    append(message) { callMovie(message, "hostAppend", message.path, message.message); },
    get: readVariable,
    capture,
    dialog: openDialog,
    log(message) { addLog(message.line); },
    close() {
      kiv.closed = true;
      for (const id of [...players.keys()]) disposePlayer(id);
      window.close();
    },
  };

  socket.addEventListener("message", (event) => {
    let message;
    try {
      message = JSON.parse(event.data);
    } catch (error) {
      return;
    }
    const order = orders[message.op];
    if (order) order(message);
  });
  socket.addEventListener("close", () => {
    kiv.connected = false;
    if (!kiv.closed) showStatus("The player has ended.");
  });

  // --- the hidden debug panel ------------------------------------------------------------------

  window.addEventListener("keydown", (event) => {
    if (event.ctrlKey && event.shiftKey && (event.key === "D" || event.key === "d")) {
      event.preventDefault();
      event.stopPropagation();
      debugPanel.hidden = !debugPanel.hidden;
      if (!debugPanel.hidden) showLog();
    }
  }, true);
  document.getElementById("home").addEventListener("click", () => send({ op: "home" }));
})();
