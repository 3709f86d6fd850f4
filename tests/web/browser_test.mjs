// Browser tests of the windowed host: headless Chromium, driven by Playwright, plays our test
// movies (made by web_test_movies with our SWF writer) in `kivplayer play --no-browser`.
// Exit code 77 (skipped) when the web dependencies are not installed.
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import assert from "node:assert/strict";
import crypto from "node:crypto";

const source = process.env.KIV_SOURCE_DIR || process.cwd();
const player = process.env.KIV_PLAYER;
const makeMovies = process.env.KIV_TEST_MOVIES;
const chromiumPath = process.env.KIV_CHROMIUM || "/usr/bin/chromium";
const webFolder = path.join(source, "web");

function skip(why) {
  console.log(`SKIPPED: ${why} (scripts/web-deps.sh installs the web dependencies)`);
  process.exit(77);
}
if (!player || !makeMovies) skip("KIV_PLAYER and KIV_TEST_MOVIES are not set");
if (!fs.existsSync(chromiumPath)) skip(`no browser at ${chromiumPath}`);
if (!fs.existsSync(path.join(webFolder, "node_modules/@ruffle-rs/ruffle/ruffle.js"))) skip("no Ruffle bundle");
let chromium;
try {
  ({ chromium } = createRequire(path.join(webFolder, "package.json"))("playwright-core"));
} catch (error) {
  skip("no playwright-core");
}

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "kivweb-"));
const courses = path.join(scratch, "courses");
const made = spawnSync(makeMovies, [courses], { encoding: "utf8" });
assert.equal(made.status, 0, `web_test_movies failed: ${made.stderr}`);
const fixtures = path.join(source, "tests/web");

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
async function waitFor(what, check, timeout = 20000) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

// kivplayer play COURSE --no-browser, with pinned dates and a home and data folder of its own.
async function startPlayer(course) {
  const home = path.join(scratch, `home-${path.basename(course)}`);
  fs.mkdirSync(home, { recursive: true });
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: path.join(home, "data"),
    XDG_CONFIG_HOME: path.join(home, "config"),
    KIV_TODAY: "2024-03-15",
    KIV_DATE_FORMAT: "%d/%m/%Y",
    LC_ALL: "C.UTF-8",
    KIV_WEB_DIR: webFolder,
  };
  const child = spawn(player, ["play", course, "--no-browser"], { env });
  const run = { child, out: "", err: "", logs: [], exited: null };
  child.stdout.setEncoding("utf8");
  child.stderr.setEncoding("utf8");
  child.stdout.on("data", (data) => {
    run.out += data;
  });
  child.stderr.on("data", (data) => {
    run.err += data;
  });
  child.on("exit", (code) => {
    run.exited = code;
  });
  run.address = await waitFor("the page address", () => {
    const match = run.out.match(/^(http:\/\/127\.0\.0\.1:\d+\/\S*)$/m);
    if (run.exited !== null) throw new Error(`kivplayer play ended: ${run.err}`);
    return match && match[1];
  });
  run.url = new URL(run.address);
  run.token = run.url.searchParams.get("k");
  // Log lines: "log: " then the line; a line of a multi-line argument continues until the next.
  run.logLines = () => run.out.split(/\n(?=log: )/).filter((l) => l.startsWith("log: ")).map((l) => l.slice(5).replace(/\n$/, ""));
  run.stop = async () => {
    if (run.exited === null) child.kill("SIGTERM");
    await waitFor("kivplayer to end", () => run.exited !== null, 5000);
  };
  return run;
}

const browser = await chromium.launch({
  executablePath: chromiumPath,
  headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync"],
});

const results = [];
async function test(name, body) {
  const started = Date.now();
  try {
    await body();
    results.push([name, "ok"]);
    console.log(`ok   ${name} (${Date.now() - started} ms)`);
  } catch (error) {
    results.push([name, "FAILED"]);
    console.log(`FAIL ${name}: ${error.stack || error}`);
  }
}

async function openPage(run) {
  const page = await browser.newPage({ viewport: { width: 800, height: 600 } });
  page.on("pageerror", (error) => {
    // Ruffle's audio, which headless Chromium without a sound device closes.
    if (!error.message.includes("AudioContext")) console.log(`[page error] ${error.message}`);
  });
  await page.goto(run.address);
  return page;
}

// A screenshot's pixel, read in the page itself (no PNG decoder here).
async function screenshotPixels(page, points) {
  const shot = await page.screenshot();
  const data = shot.toString("base64");
  const probe = await browser.newPage();
  const colours = await probe.evaluate(async ({ data, points }) => {
    const image = new Image();
    image.src = `data:image/png;base64,${data}`;
    await image.decode();
    const canvas = document.createElement("canvas");
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext("2d");
    context.drawImage(image, 0, 0);
    return points.map(([x, y]) => {
      const [r, g, b] = context.getImageData(x, y, 1, 1).data;
      return "#" + [r, g, b].map((v) => v.toString(16).padStart(2, "0")).join("").toUpperCase();
    });
  }, { data, points });
  await probe.close();
  return { shot, colours };
}

// --- the typical road, played by the movies ------------------------------------------------------

await test("road: tracking, SCO with its start parameters, home again; stored tracking", async () => {
  const course = path.join(courses, "road");
  // A stored session, so that the SCO starts with an accented suspend data.
  const learner = path.join(course, "tracking", "road", "Zoé");
  fs.mkdirSync(learner, { recursive: true });
  fs.copyFileSync(path.join(fixtures, "road_stored_tracking.xml"), path.join(learner, "tracking.xml"));

  const run = await startPlayer(course);
  const page = await openPage(run);
  try {
    const lines = () => run.logLines();
    await waitFor("the answer echoed by the home movie", () =>
      lines().find((l) => l.startsWith("Echo : onLoadTrackingCompleteEvent;")));
    const echo = lines().find((l) => l.startsWith("Echo : onLoadTrackingCompleteEvent;"));
    assert.match(echo, /<tracking id="road" login="Zoé">/);
    assert.match(echo, /<suspend_data><!\[CDATA\[café crème\]\]><\/suspend_data>/);

    const params = await waitFor("the SCO's start parameters", () => lines().find((l) => l.startsWith("Params : ")));
    const sco = path.join(course, "SCO_0001") + "/";
    assert.equal(params, "Params : bAPIBased=1|sLessonStatus=incomplete|sLessonLocation=page 2" +
      `|sSuspendData=café crème|bIsCDRom=1|sCoursePath=${sco}_course/|sLookPath=${sco}_look/`);

    // The SCO plays for a second and a half: its look colour around a red square.
    const { shot, colours } = await screenshotPixels(page, [[400, 300], [20, 20], [790, 590]]);
    fs.writeFileSync(path.join(scratch, "road-sco.png"), shot);
    assert.deepEqual(colours, ["#3366CC", "#FF0000", "#3366CC"]);

    // The SCO movie's relative address resolved against its own folder.
    await waitFor("the course file", () => lines().includes("CourseFile : read from _course"));

    const back = await waitFor("the home movie back", () => lines().find((l) => l.startsWith("Back : ")));
    assert.equal(back, "Back : sLogin=Zoé|sParam=back");

    const expectedOrder = ["SetTrackMode : file", `SetTrackPath : ${course}/tracking`, "SetTrackingId : road",
      "SetLogin : Zoé", "LMSLoad : ", "LMSInitialize : ", "GetTracking : "];
    assert.deepEqual(lines().slice(0, expectedOrder.length), expectedOrder);
    const scoCommands = lines().filter((l) => l.startsWith("LMSSetValue") || l.startsWith("sendGoToHome"));
    assert.deepEqual(scoCommands, ["LMSSetValue : lesson_status;completed", "LMSSetValue : score;85",
      "LMSSetValue : session_time;00:01:30", "LMSSetValue : lesson_location;page 3",
      "LMSSetValue : suspend_data;déjà vu", "sendGoToHome : "]);

    const stored = fs.readFileSync(path.join(learner, "tracking.xml"));
    const expected = fs.readFileSync(path.join(fixtures, "road_expected_tracking.xml"));
    if (!stored.equals(expected)) {
      fs.writeFileSync(path.join(scratch, "road_tracking_found.xml"), stored);
      assert.fail(`the stored tracking differs from road_expected_tracking.xml (found: ${scratch}/road_tracking_found.xml)`);
    }
  } finally {
    await page.close();
    await run.stop();
  }
});

// --- the queue: answers arrive while the movie empties it -------------------------------------------

await test("queue: a movie emptying its queue loses no answer and sees none twice", async () => {
  const run = await startPlayer(path.join(courses, "queue"));
  const page = await openPage(run);
  try {
    const tallies = () => run.logLines().filter((l) => l.startsWith("Tally : ")).map((l) => Number(l.slice(8)));
    await waitFor("40 answers", () => tallies().includes(40));
    await sleep(1000);
    const seen = tallies();
    assert.equal(seen[seen.length - 1], 40, `tallies: ${seen}`);
    for (let i = 1; i < seen.length; ++i) assert.ok(seen[i] > seen[i - 1], `tallies: ${seen}`);
    assert.equal(run.logLines().filter((l) => l === "GetTracking : ").length, 40);

    // The hidden debug panel: Ctrl+Shift+D shows the command log and the Home button, which
    // starts the home movie again in a new player.
    assert.equal(await page.isVisible("#debug"), false);
    await page.keyboard.press("Control+Shift+D");
    assert.equal(await page.isVisible("#debug"), true);
    assert.match(await page.textContent("#debug-log"), /GetTracking : \n/);
    const before = await page.evaluate(() => [...window.kiv.players.keys()]);
    await page.click("#home");
    await waitFor("a new home player", () =>
      page.evaluate((old) => [...window.kiv.players.keys()].some((id) => !old.includes(id)), before));
    await page.keyboard.press("Control+Shift+D");
    assert.equal(await page.isVisible("#debug"), false);
  } finally {
    await page.close();
    await run.stop();
  }
});

// --- security -------------------------------------------------------------------------------------

function rawRequest(run, target, headers = {}) {
  return new Promise((resolve, reject) => {
    const request = http.request({
      host: "127.0.0.1", port: run.url.port, method: "GET", path: target,
      headers: { Host: `127.0.0.1:${run.url.port}`, Connection: "close", ...headers },
    });
    request.on("response", (response) => {
      let body = "";
      response.on("data", (chunk) => { body += chunk; });
      response.on("end", () => resolve({ status: response.statusCode, headers: response.headers, body }));
    });
    request.on("upgrade", (response, socket) => {
      resolve({ status: response.statusCode, socket });
    });
    request.on("error", reject);
    request.end();
  });
}

// A masked WebSocket text frame, as a client sends it.
function frame(text) {
  const payload = Buffer.from(text);
  const mask = crypto.randomBytes(4);
  const header = payload.length < 126 ? Buffer.from([0x81, 0x80 | payload.length])
    : Buffer.from([0x81, 0x80 | 126, payload.length >> 8, payload.length & 255]);
  const masked = Buffer.from(payload.map((b, i) => b ^ mask[i % 4]));
  return Buffer.concat([header, mask, masked]);
}

// A WebSocket handshake, then (whatever the answer) a command frame as the page would send it.
function socketAttempt(run, headers) {
  return new Promise((resolve, reject) => {
    const request = http.request({
      host: "127.0.0.1", port: run.url.port, method: "GET", path: "/.kiv/socket",
      headers: {
        Host: `127.0.0.1:${run.url.port}`, Connection: "Upgrade", Upgrade: "websocket",
        "Sec-WebSocket-Version": "13", "Sec-WebSocket-Key": crypto.randomBytes(16).toString("base64"),
        ...headers,
      },
    });
    const injected = JSON.stringify({ op: "fscommand", id: 1, gen: 1, command: "Injected", args: JSON.stringify(headers) });
    request.on("socket", (socket) => socket.on("connect", () => socket.write(frame(injected))));
    request.on("upgrade", (response, socket) => {
      socket.write(frame(injected));
      setTimeout(() => { socket.destroy(); resolve(response.statusCode); }, 300);
    });
    request.on("response", (response) => { response.resume(); resolve(response.statusCode); });
    request.on("error", (error) => (error.code === "ECONNRESET" ? resolve("reset") : reject(error)));
    request.end();
  });
}

await test("security: token, Host, Origin and paths outside the served folders are refused", async () => {
  // The queue course's home movie stays player 1 all along, so the control command below has a
  // player to reach.
  const course = path.join(courses, "queue");
  const run = await startPlayer(course);
  const page = await openPage(run);
  try {
    // The page's own home movie has started: its first command arrived.
    await waitFor("the home movie", () => run.logLines().includes("GetTracking : "));
    const port = run.url.port;
    const cookie = `kivtoken=${run.token}`;
    const wrongToken = run.token.replace(/^./, (c) => (c === "0" ? "1" : "0"));
    const file = encodeURI(`${course}/SCO_0001/_course/notes.txt`);
    const cases = [
      ["no token", "/", {}, 403],
      ["no token, course file", file, {}, 403],
      ["wrong token in the address", `/?k=${wrongToken}`, {}, 403],
      ["wrong token in the cookie", file, { Cookie: `kivtoken=${wrongToken}` }, 403],
      ["wrong Host", file, { Cookie: cookie, Host: `localhost:${port}` }, 403],
      ["rebinding Host", file, { Cookie: cookie, Host: `evil.example:${port}` }, 403],
      ["foreign Origin", file, { Cookie: cookie, Origin: "http://evil.example" }, 403],
      ["../ out of the course", `${encodeURI(course)}/../../../etc/passwd`, { Cookie: cookie }, 400],
      ["%2e%2e out of the course", `${encodeURI(course)}/%2e%2e/%2E%2E/%2e%2e/etc/passwd`, { Cookie: cookie }, 400],
      ["..%2f out of the course", `${encodeURI(course)}/..%2f..%2f..%2fetc%2fpasswd`, { Cookie: cookie }, 400],
      ["..\\ out of the course", `${encodeURI(course)}/..%5c..%5c..%5cetc%5cpasswd`, { Cookie: cookie }, 400],
      ["a file outside the course", "/etc/passwd", { Cookie: cookie }, 404],
      ["the Ruffle bundle by ../", "/.kiv/ruffle/../../../../etc/passwd", { Cookie: cookie }, 400],
      ["the page folder by %2e%2e", "/.kiv/page/%2e%2e/%2e%2e/package.json", { Cookie: cookie }, 400],
      ["a POST", file, { Cookie: cookie }, 405, "POST"],
    ];
    for (const [name, target, headers, status, method] of cases) {
      const response = method
        ? await new Promise((resolve, reject) => {
          const request = http.request({ host: "127.0.0.1", port, method, path: target,
            headers: { Host: `127.0.0.1:${port}`, ...headers } }, (r) => { r.resume(); resolve({ status: r.statusCode }); });
          request.on("error", reject);
          request.end("x");
        })
        : await rawRequest(run, target, headers);
      assert.equal(response.status, status, `${name}: ${target}`);
    }
    // What is allowed is served: the checks above are not refusing everything.
    const allowed = await rawRequest(run, file, { Cookie: cookie });
    assert.equal(allowed.status, 200);
    assert.equal(allowed.body, "course file\n");
    const withAddress = await rawRequest(run, `/?k=${run.token}`);
    assert.equal(withAddress.status, 200);
    assert.match(withAddress.headers["set-cookie"][0], /^kivtoken=[0-9a-f]{32}; Path=\/; HttpOnly; SameSite=Strict$/);

    const origin = `http://127.0.0.1:${port}`;
    const socketCases = [
      ["socket without token", { Origin: origin }],
      ["socket with a wrong token", { Origin: origin, Cookie: `kivtoken=${wrongToken}` }],
      ["socket from a foreign Origin", { Origin: "http://evil.example", Cookie: cookie }],
      ["socket without Origin", { Cookie: cookie }],
      ["socket with a wrong Host", { Origin: origin, Cookie: cookie, Host: `localhost:${port}` }],
    ];
    for (const [name, headers] of socketCases) {
      const status = await socketAttempt(run, headers);
      assert.notEqual(status, 101, name);
    }
    await sleep(500);
    assert.deepEqual(run.logLines().filter((l) => l.startsWith("Injected")), [], "a refused request raised a command");

    // The same frame through a socket that is let in does reach the shell.
    assert.equal(await socketAttempt(run, { Origin: origin, Cookie: cookie }), 101);
    await waitFor("the control command", () => run.logLines().some((l) => l.startsWith("Injected")), 3000);
  } finally {
    await page.close();
    await run.stop();
  }
});

await browser.close();
const failed = results.filter(([, outcome]) => outcome !== "ok");
if (failed.length === 0) fs.rmSync(scratch, { recursive: true, force: true });
else console.log(`scratch kept: ${scratch}`);
console.log(`${results.length - failed.length} passed, ${failed.length} failed`);
process.exit(failed.length === 0 ? 0 : 1);
