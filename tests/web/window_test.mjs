// The window `kivplayer play` opens, as a learner meets it, on a bare X server (Xvfb, no window
// manager): no warning bar over the top of the course, the window over the whole screen, and the
// browser's own messages in chromium.log of the data folder rather than on the terminal.
// Exit code 77 (skipped) without Xvfb, xwd, the browser or the Ruffle bundle.
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import assert from "node:assert/strict";

const source = process.env.KIV_SOURCE_DIR || process.cwd();
const player = process.env.KIV_PLAYER;
const webFolder = process.env.KIV_WEB_DIR || path.join(source, "web");
const [width, height] = [1280, 800];

function skip(why) {
  console.log(`SKIPPED: ${why}`);
  process.exit(77);
}
const onPath = (program) => spawnSync("sh", ["-c", `command -v ${program}`]).status === 0;
if (!player) skip("KIV_PLAYER is not set");
for (const program of ["Xvfb", "xwd", "chromium"]) {
  if (!onPath(program)) skip(`no ${program} (Debian packages xvfb, x11-apps, chromium)`);
}
if (!fs.existsSync(path.join(webFolder, "node_modules/@ruffle-rs/ruffle/ruffle.js"))) {
  skip("no Ruffle bundle (scripts/web-deps.sh installs it)");
}

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "kivwindow-"));
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const children = [];
function start(program, args, env) {
  const child = spawn(program, args, { env, detached: true });
  const run = { child, err: "", exited: null };
  child.stdout.setEncoding("utf8");
  child.stderr.setEncoding("utf8");
  child.stdout.on("data", () => {});
  child.stderr.on("data", (data) => {
    run.err += data;
  });
  child.on("exit", (code) => {
    run.exited = code;
  });
  children.push(run);
  return run;
}
// kivplayer ends the browser it started when asked to end; Xvfb goes last, which also ends any
// browser left behind.
async function stopAll() {
  for (const run of children.reverse()) {
    if (run.exited !== null) continue;
    try {
      process.kill(run.child.pid, "SIGTERM");
      for (let i = 0; i < 50 && run.exited === null; i += 1) await sleep(100);
      if (run.exited === null) process.kill(-run.child.pid, "SIGKILL");
    } catch {}
  }
}

// The root window of the display as rows of 0xRRGGBB, from xwd's ZPixmap at 24 or 32 bits.
function screenshot(display) {
  const shot = spawnSync("xwd", ["-root", "-silent", "-display", display], { maxBuffer: 64 << 20 });
  assert.equal(shot.status, 0, `xwd failed: ${shot.stderr}`);
  const data = shot.stdout;
  const field = (i) => data.readUInt32BE(i * 4);
  const [headerSize, w, h, byteOrder, bitsPerPixel, bytesPerLine, colours] =
    [field(0), field(4), field(5), field(7), field(11), field(12), field(19)];
  assert.equal(bitsPerPixel, 32, "a 24-bit screen stored 32 bits a pixel");
  const start = headerSize + colours * 12;
  const pixel = (x, y) => {
    const value = byteOrder === 0 ? data.readUInt32LE(start + y * bytesPerLine + x * 4)
                                  : data.readUInt32BE(start + y * bytesPerLine + x * 4);
    return value & 0xffffff;
  };
  return { width: w, height: h, pixel, raw: data };
}
const hex = (colour) => colour.toString(16).padStart(6, "0");

let failed = false;
try {
  // A display number of our own, free of any lock.
  let number = 90 + (process.pid % 100);
  while (fs.existsSync(`/tmp/.X${number}-lock`)) number += 1;
  const display = `:${number}`;
  const xvfb = start("Xvfb", [display, "-screen", "0", `${width}x${height}x24`, "-wr", "-nolisten", "tcp"],
                     process.env);
  for (let i = 0; i < 100 && !fs.existsSync(`/tmp/.X11-unix/X${number}`); i += 1) await sleep(100);
  assert.equal(xvfb.exited, null, `Xvfb did not start: ${xvfb.err}`);
  const root = screenshot(display).pixel(width / 2, height / 2);  // white

  const home = path.join(scratch, "home");
  fs.mkdirSync(home, { recursive: true });
  const data = path.join(home, "data");
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: data,
    XDG_CONFIG_HOME: path.join(home, "config"),
    LC_ALL: "C.UTF-8",
    KIV_WEB_DIR: webFolder,
    DISPLAY: display,
    KIV_DIALOGS: "page",
  };
  delete env.WAYLAND_DISPLAY;
  delete env.KIV_CHROMIUM_FLAGS;
  const kiv = start(player, ["play"], env);

  // The course is on screen when the screen has stopped changing for a while.
  let shot;
  let previous = "";
  let steady = 0;
  for (let waited = 0; waited < 40000 && steady < 4; waited += 500) {
    await sleep(500);
    assert.equal(kiv.exited, null, `kivplayer play ended: ${kiv.err}`);
    shot = screenshot(display);
    const probe = [];
    for (let y = 0; y < height; y += 40) {
      for (let x = 0; x < width; x += 40) probe.push(shot.pixel(x, y));
    }
    const now = probe.join(",");
    steady = now === previous && probe.some((colour) => colour !== root) ? steady + 1 : 0;
    previous = now;
  }
  // KIV_WINDOW_SHOT=FILE.xwd keeps the screenshot, to look at.
  if (process.env.KIV_WINDOW_SHOT) fs.writeFileSync(process.env.KIV_WINDOW_SHOT, shot.raw);
  assert.ok(steady >= 4, "the course did not settle on screen within 40 s");

  // The window reaches every corner of the screen (the root window shows where it does not).
  for (const [x, y] of [[2, 2], [width - 3, 2], [2, height - 3], [width - 3, height - 3]]) {
    assert.notEqual(hex(shot.pixel(x, y)), hex(root), `the window does not cover (${x}, ${y})`);
  }
  // A warning bar spans the window's width over the top of the course and pushes the course down:
  // at the window's edges (the page around the course) the top rows have the colour of the middle.
  const covered = [];
  for (const x of [2, 40, width - 41, width - 3]) {
    for (let y = 0; y < 64; y += 1) {
      if (shot.pixel(x, y) !== shot.pixel(x, height / 2)) covered.push(`(${x}, ${y}) ${hex(shot.pixel(x, y))}`);
    }
  }
  assert.deepEqual(covered.slice(0, 5), [], "something over the top of the course");
  // The course's own title band is at the very top.
  assert.notEqual(hex(shot.pixel(width / 2, 2)), hex(shot.pixel(2, 2)), "the course does not reach the top");

  // The terminal holds kivplayer's own messages only; the browser's are in its log.
  const log = path.join(data, "kivplayer", "chromium.log");
  assert.ok(fs.existsSync(log), "no chromium.log in the data folder");
  assert.ok(fs.statSync(log).size > 0, "chromium.log is empty");
  // (the browser's lines: "[pid:tid:date:LEVEL:file] ..." and its launcher script's "/usr/bin/chromium: ...")
  const browserLines = kiv.err.split("\n").filter((line) => /^\[\d+:\d+:|chromium/i.test(line));
  assert.deepEqual(browserLines.slice(0, 3), [], "the browser's messages on the terminal");
  console.log("window: covers the screen, no bar over the course, browser messages in chromium.log");
} catch (error) {
  failed = true;
  console.error(error.message || error);
} finally {
  await stopAll();
  fs.rmSync(scratch, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
}
console.log(failed ? "0 passed, 1 failed" : "1 passed, 0 failed");
process.exit(failed ? 1 : 0);
