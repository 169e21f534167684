// The dashboard's timers page: one more client of the sync room. It polls the room once a second,
// ages the stored state by the server's own time stamps (never this device's clock), shows the match
// clock and every item's countdown from the overlay's catalogue, and publishes start, pause, reset and
// map changes as an overlay does.
"use strict";

const POLL_MS = 1000;
const LIVE_MS = 6000;
const TIMEOUT_MS = 4000;

const $ = (id) => document.getElementById(id);

const page = {
  catalogue: null,
  room: "",
  by: "web" + String(Math.floor(Math.random() * 1e8)).padStart(8, "0"),
  channel: 1,
  rev: 0,            // highest revision of the current channel seen
  view: null,        // {state, age, at}: the adopted state, its age when adopted, performance.now() then
  lastOk: 0,
  peers: 0,
  roster: [],
};

function fmt(secs) {
  let whole = Math.trunc(secs + 0.999);
  if (!(whole > 0)) whole = 0;
  return Math.floor(whole / 60) + ":" + String(whole % 60).padStart(2, "0");
}

function findMap(key) {
  return page.catalogue.maps.find((m) => m.key === key) || null;
}

// Where a scheduled item stands at game time t: the same rule the overlay's timer model uses.
function autoView(item, t) {
  const f = item.firstSpawn, i = item.interval;
  if (t < f) return { up: false, rem: f - t, span: f };
  const cycles = i > 0 ? Math.floor((t - f) / i) : 0;
  const since = t - (f + cycles * i);
  if (since < page.catalogue.upWindow) return { up: true, rem: 0, span: i };
  return { up: false, rem: i - since, span: i };
}

function given(v) {
  return !(v === undefined || v === null || v === false || v === "" || v === 0);
}

function num(v, fallback) {
  return typeof v === "number" && Number.isFinite(v) ? Math.max(0, v) : fallback;
}

// The adopted state as it stands now: map, running, ended, game time and one view per item.
function current() {
  const fallbackMap = page.catalogue.maps[1] || page.catalogue.maps[0];
  if (!page.view) {
    return { map: fallbackMap, running: false, ended: false, t: 0, items: fallbackMap.items.map((item) => autoView(item, 0)) };
  }
  const s = page.view.state;
  const map = (typeof s.map === "string" && findMap(s.map)) || fallbackMap;
  const running = s.running === true;
  const drift = running ? page.view.age + (performance.now() - page.view.at) / 1000 : 0;
  let t = num(s.elapsed, 0) + drift;
  let ended = s.ended === true;
  if (t >= page.catalogue.matchLength) {
    t = page.catalogue.matchLength;
    ended = true;
  }
  const remote = Array.isArray(s.items) && s.items.length === map.items.length ? s.items : null;
  const items = map.items.map((item, k) => {
    if (item.timing === "fixed" || !remote) return autoView(item, t);
    const r = remote[k] || {};
    if (given(r.up)) return { up: true, rem: 0, span: num(r.span, item.interval) };
    return { up: false, rem: Math.max(0, num(r.rem, 0) - drift), span: num(r.span, item.interval) };
  });
  return { map, running: running && !ended, ended, t, items };
}

function render() {
  if (!page.catalogue || !page.room) return;
  const now = current();
  $("map").textContent = now.map.name;
  const left = Math.max(0, page.catalogue.matchLength - now.t);
  const clock = $("clock");
  clock.textContent = fmt(left);
  clock.classList.toggle("late", now.t > 0 && left <= 60);

  const list = $("items");
  if (list.dataset.map !== now.map.key) {
    list.replaceChildren();
    for (const item of now.map.items) {
      const li = document.createElement("li");
      li.dataset.key = item.key;
      const name = document.createElement("span");
      name.className = "name";
      name.textContent = item.name;
      name.style.color = item.colour;
      const value = document.createElement("span");
      value.className = "value";
      li.append(name, value);
      list.append(li);
    }
    list.dataset.map = now.map.key;
  }
  now.map.items.forEach((item, k) => {
    const v = now.items[k];
    const value = list.children[k].querySelector(".value");
    value.textContent = v.up ? "UP" : fmt(v.rem);
    value.style.color = v.up ? item.colour : "";
    value.classList.toggle("warn", !v.up && v.rem <= page.catalogue.warnAt);
  });

  $("start").textContent = now.running ? "Pause" : now.t > 0 && !now.ended ? "Resume" : "Start";
  const select = $("map-select");
  if (document.activeElement !== select) select.value = now.map.key;

  const live = page.lastOk > 0 && performance.now() - page.lastOk < LIVE_MS;
  const status = $("status");
  status.textContent = live ? `live · ${Math.max(1, page.peers)} in room` : "room …";
  status.classList.toggle("fault", !live);
  $("channel").value = String(page.channel);
  const roster = $("roster");
  roster.replaceChildren(...page.roster.map((p) => {
    const li = document.createElement("li");
    li.textContent = `${p.name} · ${p.ch}`;
    return li;
  }));
}

function readRoster(value) {
  if (!Array.isArray(value)) return page.roster;
  return value.map((e) => {
    if (Array.isArray(e)) return { name: String(e[0]), ch: Number(e[1]) || 0 };
    if (e && typeof e === "object") return { name: String(e.name ?? e.n ?? ""), ch: Number(e.ch ?? e.channel) || 0 };
    return { name: String(e), ch: 0 };
  });
}

// What every answer carries: the channel the server has this page on, peers and roster.
function takeNews(body) {
  const ch = Number(body.channel);
  if (Number.isInteger(ch) && ch >= 1 && ch <= 4 && ch !== page.channel) {
    page.channel = ch;
    page.rev = 0;
  }
  page.peers = Number.isInteger(body.peers) ? body.peers : 0;
  page.roster = readRoster(body.roster);
  page.lastOk = performance.now();
}

async function request(method, body) {
  const url = new URL(`/api/timer-sync/${encodeURIComponent(page.room.toLowerCase())}`, location.origin);
  if (method === "GET") {
    url.searchParams.set("by", page.by);
    url.searchParams.set("name", "timers page");
    url.searchParams.set("ch", String(page.channel));
  }
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), TIMEOUT_MS);
  try {
    const res = await fetch(url, {
      method,
      headers: body ? { "Content-Type": "application/json" } : {},
      body: body ? JSON.stringify(body) : undefined,
      cache: "no-store",
      signal: controller.signal,
    });
    if (!res.ok) return null;
    const json = await res.json();
    return json && typeof json === "object" && !Array.isArray(json) ? json : null;
  } catch {
    return null;
  } finally {
    clearTimeout(timer);
  }
}

async function poll() {
  const channel = page.channel;
  const sent = performance.now();
  const body = await request("GET");
  if (!body || channel !== page.channel) return;  // an answer for a channel left meanwhile
  takeNews(body);
  const rev = Number.isInteger(body.rev) ? body.rev : 0;
  const state = body.state;
  if (!state || typeof state !== "object" || Array.isArray(state) || rev <= page.rev) return;
  page.rev = rev;
  const rtt = (performance.now() - sent) / 1000;
  const age = Math.max(0, ((Number(body.now) || 0) - (Number(body.at) || 0)) / 1000 + rtt / 2);
  page.view = { state, age, at: performance.now() };
  render();
}

// Publishes a state as an overlay's to_payload would write it, and shows it at once.
async function publish(map, running, ended, elapsed) {
  const items = map.items.map((item) => {
    const v = autoView(item, elapsed);
    return { up: v.up, rem: Math.max(0, v.rem), span: v.span || item.interval, upFor: 0 };
  });
  const state = { by: page.by, map: map.key, running, ended, elapsed, items };
  page.view = { state, age: 0, at: performance.now() };
  render();
  const body = await request("POST", { ...state, name: "timers page", ch: page.channel });
  if (!body) return;
  takeNews(body);
  if (Number.isInteger(body.rev)) page.rev = Math.max(page.rev, body.rev);
  render();
}

function onStart() {
  const now = current();
  if (now.running) publish(now.map, false, false, now.t);
  else if (now.ended) publish(now.map, true, false, 0);
  else publish(now.map, true, false, now.t);
}

function onReset() {
  publish(current().map, false, false, 0);
}

function onMap() {
  const map = findMap($("map-select").value);
  if (map) publish(map, false, false, 0);
}

function enterRoom(code) {
  page.room = code.toUpperCase();
  page.rev = 0;
  page.view = null;
  $("room-code").textContent = page.room;
  $("room-input").value = page.room;
  $("room").hidden = false;
}

async function main() {
  const res = await fetch("/api/catalogue");
  page.catalogue = await res.json();
  const select = $("map-select");
  for (const map of page.catalogue.maps) select.append(new Option(map.name, map.key));

  $("room-form").addEventListener("submit", (e) => {
    e.preventDefault();
    const code = $("room-input").value.trim();
    if (/^[A-Za-z0-9]{1,8}$/.test(code)) location.assign(`/room/${encodeURIComponent(code.toUpperCase())}`);
  });
  $("start").addEventListener("click", onStart);
  $("reset").addEventListener("click", onReset);
  $("map-select").addEventListener("change", onMap);
  $("channel").addEventListener("change", () => {
    page.channel = Number($("channel").value);
    page.rev = 0;
    page.view = null;
    poll();
  });

  const match = location.pathname.match(/^\/room\/([A-Za-z0-9]{1,16})$/);
  if (match) {
    enterRoom(match[1]);
    poll();
    setInterval(poll, POLL_MS);
  }
  setInterval(render, 200);
  render();
}

main();
