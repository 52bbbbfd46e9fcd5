// The archive page: the days that hold logs, a day as a strip of its minutes,
// one player, the clip's download link and the logger's live status.
// Times are shown in the logger's (the station's) local time, which the day's
// answer gives as UTC offsets; the browser's own zone is never used for them.
// The server reads the audio range, so a typed time goes to it as typed and
// its words are shown when it refuses one.
"use strict";
(function () {

const $ = (id) => document.getElementById(id);
const US_PER_S = 1e6;
const US_PER_MIN = 60e6;
const HOUR_US = 3600e6;
const MAX_CLIP_US = 24 * HOUR_US;
const MONTHS = ["January", "February", "March", "April", "May", "June", "July",
    "August", "September", "October", "November", "December"];
const WEEKDAYS = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"];

let days = [];        // /api/days, newest first
let day = null;       // the /api/day answer shown
let windowRange = null;  // {fromUs, toUs} of the clip the player holds
let selection = null;    // {fromUs, toUs} dragged on the strip
let zoom = 1;
let playhead = null;      // the playing time, drawn on the strip

// ---- station time --------------------------------------------------------

// The days whose answers the page has had: their midnights and UTC offsets.
const zoneDays = [];

function learnZone(answer) {
    if (!zoneDays.some((known) => known.startUs === answer.startUs))
        zoneDays.push({ startUs: answer.startUs, endUs: answer.endUs, utcOffsets: answer.utcOffsets });
}

// Seconds east of UTC at `us`: the offset in force then by the day that holds
// it, or else by the known day nearest to it (the newest day is the first one
// asked for, so "now" is read by today's rules); the browser's before any.
function offsetAt(us) {
    let near = null, distance = Infinity;
    for (const known of zoneDays) {
        const d = us < known.startUs ? known.startUs - us : us >= known.endUs ? us - known.endUs + 1 : 0;
        if (d < distance) { near = known; distance = d; }
    }
    if (!near) return -new Date(us / 1000).getTimezoneOffset() * 60;
    let seconds = near.utcOffsets.length ? near.utcOffsets[0][1] : 0;
    for (const [minute, east] of near.utcOffsets)
        if (near.startUs + minute * US_PER_MIN <= us) seconds = east;
    return seconds;
}

const pad = (n, width = 2) => String(n).padStart(width, "0");

// The station's wall clock at `us`, read with the getUTC* methods.
function wall(us) { return new Date(Math.floor(us / 1000) + offsetAt(us) * 1000); }

function dateText(us) {
    const w = wall(us);
    return `${w.getUTCFullYear()}-${pad(w.getUTCMonth() + 1)}-${pad(w.getUTCDate())}`;
}

function clockText(us) {
    const w = wall(us);
    return `${pad(w.getUTCHours())}:${pad(w.getUTCMinutes())}:${pad(w.getUTCSeconds())}`;
}

const stationText = (us) => `${dateText(us)} ${clockText(us)}`;
const isoUtc = (us) => new Date(Math.floor(us / 1000)).toISOString();

// "2027-01-02 14:30[:05[.250]]" as the station's time; null for any other
// form (the server reads more forms, and says what is wrong with a bad one).
function readStationTime(text) {
    const m = /^(\d{4})-(\d{2})-(\d{2})[ T](\d{1,2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3}))?)?$/.exec(text);
    if (!m) return null;
    const [y, mo, d, h, mi, s] = m.slice(1, 7).map((v) => Number(v || 0));
    const ms = m[7] ? Number(m[7].padEnd(3, "0")) : 0;
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) return null;
    const asUtc = Date.UTC(y, mo - 1, d, h, mi, s, ms) * 1000;
    if (new Date(asUtc / 1000).getUTCDate() !== d) return null;
    // The offset in force at that wall time, found from a first guess.
    return asUtc - offsetAt(asUtc - offsetAt(asUtc) * US_PER_S) * US_PER_S;
}

// A length after the start, "+5m", "+1h30m", "+90s", "+00:07:00"; null if none.
function readLength(text) {
    let m = /^\+(\d{1,2}):(\d{2}):(\d{2})$/.exec(text);
    if (m) return ((Number(m[1]) * 60 + Number(m[2])) * 60 + Number(m[3])) * US_PER_S;
    m = /^\+(?:(\d+(?:\.\d+)?)h)?(?:(\d+(?:\.\d+)?)m)?(?:(\d+(?:\.\d+)?)s)?$/.exec(text);
    if (!m || text === "+") return null;
    return ((Number(m[1] || 0) * 60 + Number(m[2] || 0)) * 60 + Number(m[3] || 0)) * US_PER_S;
}

function lengthText(seconds) {
    const s = Math.max(0, Math.floor(seconds));
    const h = Math.floor(s / 3600), m = Math.floor((s % 3600) / 60);
    if (h) return `${h} h ${m} min`;
    if (!m) return `${s} s`;
    return s % 60 ? `${m} min ${s % 60} s` : `${m} min`;
}

// ---- requests ------------------------------------------------------------

// The body of a refusal is one line saying what was wrong.
async function answerError(response) {
    const text = (await response.text()).trim();
    return text || `the server answered ${response.status}`;
}

async function getJson(url) {
    const response = await fetch(url, { cache: "no-store", credentials: "same-origin" });
    if (response.status === 401) {
        window.location.assign("/login");
        throw new Error("the access token is needed again");
    }
    if (!response.ok) throw new Error(await answerError(response));
    return response.json();
}

function say(id, text, isError = true) {
    const element = $(id);
    element.textContent = text || "";
    element.classList.toggle("error", Boolean(text) && isError);
}

// ---- days ----------------------------------------------------------------

const DAY_NAMES = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"];

// "Friday 1 January 2027" of "2027-01-01".
function dayName(date) {
    const [y, m, d] = date.split("-").map(Number);
    return `${DAY_NAMES[new Date(Date.UTC(y, m - 1, d)).getUTCDay()]} ${d} ${MONTHS[m - 1]} ${y}`;
}

function todayText() { return dateText(Date.now() * 1000); }

function renderCalendar() {
    const calendar = $("calendar");
    calendar.replaceChildren();
    const byMonth = new Map();
    for (const entry of days) {
        const month = entry.date.slice(0, 7);
        if (!byMonth.has(month)) byMonth.set(month, new Map());
        byMonth.get(month).set(entry.date, entry.logs);
    }
    const today = todayText();
    for (const [month, logsByDate] of byMonth) {
        const [y, m] = month.split("-").map(Number);
        const box = document.createElement("section");
        box.className = "month";
        const title = document.createElement("h3");
        title.textContent = `${MONTHS[m - 1]} ${y}`;
        const grid = document.createElement("table");
        const head = grid.createTHead().insertRow();
        for (const name of WEEKDAYS) {
            const th = document.createElement("th");
            th.scope = "col";
            th.textContent = name;
            head.appendChild(th);
        }
        const body = grid.createTBody();
        const first = (new Date(Date.UTC(y, m - 1, 1)).getUTCDay() + 6) % 7;  // Monday first
        const length = new Date(Date.UTC(y, m, 0)).getUTCDate();
        let row = body.insertRow();
        for (let i = 0; i < first; ++i) row.insertCell();
        for (let d = 1; d <= length; ++d) {
            if (row.cells.length === 7) row = body.insertRow();
            const cell = row.insertCell();
            const date = `${month}-${pad(d)}`;
            const logs = logsByDate.get(date);
            let mark = cell;
            if (logs !== undefined) {
                const button = document.createElement("button");
                button.type = "button";
                button.textContent = String(d);
                button.dataset.date = date;
                button.title = `${date}: ${logs} log${logs === 1 ? "" : "s"}`;
                button.setAttribute("aria-label", button.title);
                button.setAttribute("aria-pressed", String(day !== null && day.date === date));
                button.addEventListener("click", () => showDay(date));
                cell.appendChild(button);
                mark = button;
            } else {
                cell.textContent = String(d);
                cell.className = "empty";
            }
            if (date === today) {
                cell.classList.add("today");
                mark.setAttribute("aria-current", "date");
            }
        }
        while (row.cells.length < 7) row.insertCell();
        box.append(title, grid);
        calendar.appendChild(box);
    }
}

async function loadDays() {
    try {
        const answer = await getJson("/api/days");
        days = answer.days || [];
        say("days-message", answer.index ? `Shown from the logs' names: ${answer.index}` : "", false);
        if (!days.length) say("days-message", "The archive holds no logs yet.", false);
    } catch (error) {
        say("days-message", `The days cannot be listed: ${error.message}`);
    }
    renderCalendar();
    if (days.length && !day) showDay(days[0].date);
}

// The day asked for last is the one shown, whichever answer comes first.
let dayAsked = 0;

async function showDay(date) {
    const asked = ++dayAsked;
    let answer;
    try {
        answer = await getJson(`/api/day?date=${encodeURIComponent(date)}`);
    } catch (error) {
        if (asked === dayAsked) say("day-message", `${date} cannot be shown: ${error.message}`);
        return false;
    }
    learnZone(answer);
    if (asked !== dayAsked) return false;
    const another = !day || day.date !== answer.date;
    day = answer;
    say("day-message", "");
    if (another) showFirstAudio();
    listEvents();
    $("day-title").textContent = `${dayName(date)}: ${day.logs.length} log${day.logs.length === 1 ? "" : "s"}`;
    renderCalendar();
    updateClipLink();
    return true;
}

// The date after `date` that holds logs, if any (days are newest first).
function nextDate(date) {
    let next = null;
    for (const entry of days) if (entry.date > date) next = entry.date;
    return next;
}

// ---- the day's strip -------------------------------------------------------

// One column per clock minute across the canvas's whole width, so that minute
// i lies at [i, i + 1) * width / minutes of its bounding box. From the top:
// the events' band, the loudness (-60 to 0 LUFS from its foot to its top), a
// band that shows which minutes a log covers, the hour axis.
const STRIP = { height: 150, events: 14, cover: 5, axis: 18 };
const COLOURS = {
    audio: "#1f6fb2", silence: "#e0900f", unmeasured: "#9aa2aa", grid: "#e4e8ec",
    tick: "#6b7280", label: "#1f2933", selection: "rgba(255, 190, 0, 0.30)",
    selectionEdge: "#c98f00", playhead: "#d0021b",
    events: { "alarm-raised": "#c62828", "alarm-cleared": "#2e7d32",
        "deleted-by-ring-buffer": "#6a3fb5", "audio-lost": "#7a0000" },
};
const ZOOMS = [1, 2, 4, 8, 16, 32];
const EVENT_NAMES = { "alarm-raised": "alarm raised", "alarm-cleared": "alarm cleared",
    "deleted-by-ring-buffer": "log deleted by the ring buffer", "audio-lost": "audio lost" };

function eventText(event) {
    return `${clockText(event.timeUs)} ${EVENT_NAMES[event.kind] || event.kind}${event.detail ? `: ${event.detail}` : ""}`;
}

// The day's events as a list too, for a phone (no pointer to hover with) and
// a screen reader; each plays from its time.
function listEvents() {
    const list = $("day-events");
    list.replaceChildren();
    for (const event of day.events) {
        const item = document.createElement("li");
        const button = document.createElement("button");
        button.type = "button";
        button.className = `event event-${event.kind}`;
        button.textContent = eventText(event);
        button.title = "Play from here";
        button.addEventListener("click", () => playOn(event.timeUs));
        item.appendChild(button);
        list.appendChild(item);
    }
    $("day-events-title").hidden = day.events.length === 0;
}
const READOUT_HINT = "Point at the strip for a time; click to play from there, drag to choose a clip.";
const canvas = $("strip");
const scroller = $("strip-scroll");
let drag = null;

function minuteCount() { return day ? day.minutes : 1440; }

function plotBox() {
    const top = STRIP.events, bottom = STRIP.height - STRIP.axis - STRIP.cover - 1;
    return { top, bottom, height: bottom - top };
}

// Widths past what a canvas holds are not offered (about 16000 pixels).
function zoomLimit() {
    const dpr = window.devicePixelRatio || 1;
    return ZOOMS.filter((z) => z === 1 || scroller.clientWidth * z * dpr <= 16384).pop();
}

function usAtX(clientX) {
    const rect = canvas.getBoundingClientRect();
    const fraction = Math.min(Math.max((clientX - rect.left) / rect.width, 0), 0.999999);
    return day.startUs + fraction * minuteCount() * US_PER_MIN;
}

function minuteIndex(us) { return Math.floor((us - day.startUs) / US_PER_MIN); }

function drawStrip() {
    const dpr = window.devicePixelRatio || 1;
    const cssWidth = Math.max(1, Math.floor(scroller.clientWidth * zoom));
    canvas.style.width = `${cssWidth}px`;
    canvas.style.height = `${STRIP.height}px`;
    const width = Math.round(cssWidth * dpr), height = Math.round(STRIP.height * dpr);
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== height) canvas.height = height;
    const g = canvas.getContext("2d");
    g.setTransform(1, 0, 0, 1, 0, 0);
    g.clearRect(0, 0, width, height);
    if (!day) return;
    const n = minuteCount(), box = plotBox();
    const y = (css) => Math.round(css * dpr);
    const line = Math.max(1, Math.round(dpr));  // a hairline of one screen pixel or more
    // Device-pixel columns: neighbours touch without a seam, a minute is at
    // least one pixel wide whatever the zoom, and its column holds the middle
    // of its true extent.
    const left = (i) => Math.round((i * width) / n);
    const right = (i) => Math.max(left(i + 1), left(i) + 1);

    g.fillStyle = COLOURS.grid;
    for (const lufs of [-20, -40]) g.fillRect(0, y(box.bottom - ((lufs + 60) / 60) * box.height), width, line);
    const hours = hourMarks(n, cssWidth);
    const dense = (cssWidth / n) * 60 < 20;
    for (const mark of hours)
        if (mark.labelled || !dense) g.fillRect(left(mark.minute), y(box.top), line, y(box.height));

    for (let i = 0; i < n; ++i) {
        const state = day.state[i];
        if (state === "0" || state === undefined) continue;
        let colour = COLOURS.audio, share = 0;
        if (state === "1") {
            const level = day.level[i];
            share = level === null ? 0 : (Math.min(Math.max(level, -60), 0) + 60) / 60;
        } else if (state === "2") {
            colour = COLOURS.silence;
            share = 0.08;
        } else {
            colour = COLOURS.unmeasured;
            share = 0.5;
        }
        const barHeight = Math.max(y(2), y(share * box.height));
        g.fillStyle = colour;
        g.fillRect(left(i), y(box.bottom) - barHeight, right(i) - left(i), barHeight);
        g.fillRect(left(i), y(box.bottom + 1), right(i) - left(i), y(STRIP.cover));
    }

    const axisTop = y(STRIP.height - STRIP.axis);
    g.fillStyle = COLOURS.tick;
    g.fillRect(0, axisTop, width, line);
    g.font = `${11 * dpr}px system-ui, sans-serif`;
    g.textBaseline = "top";
    for (const mark of hours) {
        const x = left(mark.minute);
        g.fillStyle = COLOURS.tick;
        g.fillRect(x, axisTop, line, y(mark.labelled ? 5 : 3));
        if (!mark.labelled) continue;
        g.fillStyle = COLOURS.label;
        g.textAlign = x < y(14) ? "left" : x > width - y(14) ? "right" : "center";
        g.fillText(mark.text, x, axisTop + y(5));
    }

    for (const event of day.events) {
        const x = ((event.timeUs - day.startUs) / (n * US_PER_MIN)) * width;
        g.fillStyle = COLOURS.events[event.kind] || COLOURS.tick;
        g.beginPath();
        g.moveTo(x - y(5), y(2));
        g.lineTo(x + y(5), y(2));
        g.lineTo(x, y(STRIP.events - 2));
        g.closePath();
        g.fill();
    }

    if (selection) {
        const x0 = ((selection.fromUs - day.startUs) / (n * US_PER_MIN)) * width;
        const x1 = ((selection.toUs - day.startUs) / (n * US_PER_MIN)) * width;
        g.fillStyle = COLOURS.selection;
        g.fillRect(x0, y(box.top), x1 - x0, y(box.height + STRIP.cover + 1));
        g.fillStyle = COLOURS.selectionEdge;
        g.fillRect(x0, y(box.top), line, y(box.height + STRIP.cover + 1));
        g.fillRect(x1 - line, y(box.top), line, y(box.height + STRIP.cover + 1));
    }
    if (playhead !== null && playhead >= day.startUs && playhead < day.endUs) {
        const x = ((playhead - day.startUs) / (n * US_PER_MIN)) * width;
        g.fillStyle = COLOURS.playhead;
        g.fillRect(Math.round(x - dpr), 0, Math.max(2, Math.round(2 * dpr)), y(STRIP.height - STRIP.axis));
    }
}

// The minutes at which a station hour begins, those labelled spaced so that
// their labels do not touch (every hour on a wide strip, every 3 on a phone).
function hourMarks(n, cssWidth) {
    const perHour = (cssWidth / n) * 60;
    const step = [1, 2, 3, 6, 12].find((s) => perHour * s >= 34) || 24;
    const marks = [];
    for (let i = 0; i < n; ++i) {
        const w = wall(day.startUs + i * US_PER_MIN);
        if (w.getUTCMinutes() !== 0) continue;
        const hour = w.getUTCHours();
        marks.push({ minute: i, labelled: hour % step === 0,
            text: perHour * step >= 56 ? `${pad(hour)}:00` : pad(hour) });
    }
    return marks;
}

function describeMinute(us) {
    const i = minuteIndex(us);
    const state = day.state[i];
    const level = day.level[i];
    if (state === "1") return level === null ? "audio" : `audio, ${level.toFixed(1)} LUFS`;
    if (state === "2") return "silence";
    if (state === "3") return "audio, not yet measured";
    return "no log";
}

// The events within a few pixels of the pointer.
function eventsNear(clientX) {
    const rect = canvas.getBoundingClientRect();
    return day.events.filter((event) => {
        const x = rect.left + ((event.timeUs - day.startUs) / (minuteCount() * US_PER_MIN)) * rect.width;
        return Math.abs(x - clientX) <= 6;
    });
}

function hover(clientX) {
    const us = usAtX(clientX);
    let text = `${clockText(us)}: ${describeMinute(us)}`;
    const near = eventsNear(clientX);
    if (near.length)
        text += near.map((event) => ` · ${eventText(event)}`).join("");
    $("readout").textContent = text;
    canvas.title = near.length ? text : "";
}

// A drag chooses whole minutes, from the one it began in to the one it ends in.
function dragSelection(fromX, toX) {
    const a = minuteIndex(usAtX(Math.min(fromX, toX)));
    const b = minuteIndex(usAtX(Math.max(fromX, toX)));
    return { fromUs: day.startUs + a * US_PER_MIN, toUs: day.startUs + (b + 1) * US_PER_MIN };
}

// A zoomed strip scrolls on with the playing time while the operator has it
// in view; scrolled elsewhere, it stays where they put it.
let playheadSeen = false;

function followPlayhead() {
    if (!day || playhead === null || playhead < day.startUs || playhead >= day.endUs) {
        playheadSeen = false;
        return;
    }
    const x = ((playhead - day.startUs) / (minuteCount() * US_PER_MIN)) * canvas.getBoundingClientRect().width;
    const inView = x >= scroller.scrollLeft && x < scroller.scrollLeft + scroller.clientWidth;
    if (!inView && playheadSeen && !drag) scroller.scrollLeft = x - scroller.clientWidth / 4;
    else playheadSeen = inView;
}

// A day newly shown: the readout's hint again and, zoomed, its first audio in view.
function showFirstAudio() {
    $("readout").textContent = READOUT_HINT;
    const first = day.state.search(/[123]/);
    drawStrip();
    const width = canvas.getBoundingClientRect().width;
    scroller.scrollLeft = first < 0 ? 0 : (first / minuteCount()) * width - scroller.clientWidth / 8;
}

function setZoom(next) {
    const old = canvas.getBoundingClientRect().width;
    const centre = (scroller.scrollLeft + scroller.clientWidth / 2) / Math.max(old, 1);
    zoom = next;
    $("zoom-level").textContent = `${zoom}×`;
    $("zoom-out").disabled = zoom === 1;
    $("zoom-in").disabled = zoom >= zoomLimit();
    drawStrip();
    scroller.scrollLeft = centre * canvas.getBoundingClientRect().width - scroller.clientWidth / 2;
}

function attachStrip() {
    canvas.addEventListener("pointerdown", (event) => {
        if (!day || !event.isPrimary || event.button !== 0) return;
        drag = { x: event.clientX, moved: false, touch: event.pointerType === "touch" };
        if (!drag.touch) canvas.setPointerCapture(event.pointerId);
    });
    canvas.addEventListener("pointermove", (event) => {
        if (!day) return;
        if (drag && !drag.touch && Math.abs(event.clientX - drag.x) > 4) {
            drag.moved = true;
            selection = dragSelection(drag.x, event.clientX);
            $("readout").textContent = `Clip ${clockText(selection.fromUs)} to ${clockText(selection.toUs)}`
                + ` (${lengthText((selection.toUs - selection.fromUs) / US_PER_S)})`;
            drawStrip();
        } else if (!drag) {
            hover(event.clientX);
        }
    });
    canvas.addEventListener("pointerup", (event) => {
        if (!drag) return;
        const done = drag;
        drag = null;
        if (done.moved) fillClip(selection.fromUs, selection.toUs);
        else playFrom(Math.floor(usAtX(event.clientX) / US_PER_S) * US_PER_S);
    });
    canvas.addEventListener("pointercancel", () => { drag = null; });
    canvas.addEventListener("pointerleave", () => {
        if (drag) return;
        canvas.title = "";
        $("readout").textContent = READOUT_HINT;
    });
    $("zoom-in").addEventListener("click", () => setZoom(Math.min(zoom * 2, zoomLimit())));
    $("zoom-out").addEventListener("click", () => setZoom(Math.max(zoom / 2, 1)));
    new ResizeObserver(() => setZoom(Math.min(zoom, zoomLimit()))).observe(scroller);
    setZoom(1);
}

// ---- player --------------------------------------------------------------

const player = $("player");

// The start of the log that covers `us`, or of the next one of the day; null
// when the day has no log from `us` on.
function audioFrom(us) {
    let best = null;
    for (const log of day ? day.logs : []) {
        if (log.toUs <= us) continue;
        const start = Math.max(us, log.fromUs);
        if (best === null || start < best) best = start;
    }
    return best;
}

function lastEnd() {
    return day && day.logs.length ? Math.max(...day.logs.map((log) => log.toUs)) : null;
}

// Plays from `us` an hour at most, not past the day's last log.
function playFrom(us, autoplay = true) {
    const from = audioFrom(us);
    if (from === null) {
        say("play-message", `No log holds audio from ${stationText(us)} on.`);
        return false;
    }
    const to = Math.min(from + HOUR_US, lastEnd());
    windowRange = { fromUs: from, toUs: to };
    say("play-message", "");
    player.src = `/audio?from=${encodeURIComponent(isoUtc(from))}&to=${encodeURIComponent(isoUtc(to))}`;
    showPosition();
    if (autoplay) player.play().catch((error) => {
        if (error.name !== "AbortError") say("play-message", `The audio cannot play: ${error.message}`);
    });
    return true;
}

function positionUs() {
    return windowRange ? windowRange.fromUs + Math.round(player.currentTime * US_PER_S) : null;
}

function showPosition() {
    const us = positionUs();
    $("position").textContent = us === null ? "Nothing is playing."
        : `${player.paused ? "Paused at" : "Playing"} ${stationText(us)}`;
    playhead = us;
    followPlayhead();
    drawStrip();
}

// Moves the playing time by `deltaUs`, within the clip the player holds or
// by asking for the clip from the new time.
function seekBy(deltaUs) {
    const now = positionUs();
    if (now === null) return;
    const target = now + deltaUs;
    if (target >= windowRange.fromUs && target < windowRange.toUs) {
        player.currentTime = (target - windowRange.fromUs) / US_PER_S;
        showPosition();
    } else {
        playOn(Math.max(target, day ? day.startUs : target), !player.paused);
    }
}

// As playFrom, and past the day's last log from the next day that holds
// audio, which the strip then shows.
async function playOn(us, autoplay = true) {
    if (audioFrom(us) === null && day) {
        const date = nextDate(day.date);
        if (date && await showDay(date)) {
            playheadSeen = true;  // the strip follows the playing time into its new day
            return playFrom(Math.max(us, day.startUs), autoplay);
        }
        say("play-message", "The end of the archive.", false);
        return false;
    }
    return playFrom(us, autoplay);
}

player.addEventListener("timeupdate", showPosition);
player.addEventListener("pause", showPosition);
player.addEventListener("play", showPosition);
player.addEventListener("error", () => {
    if (player.getAttribute("src")) say("play-message", "The audio of this time cannot be played.");
});
// The next hour follows; past the day's last log, the next day with logs.
player.addEventListener("ended", () => { if (windowRange) playOn(windowRange.toUs); });

function togglePlay() {
    if (!windowRange) {
        if (day) playFrom(selection ? selection.fromUs : day.startUs);
        return;
    }
    if (player.paused) player.play().catch(() => {}); else player.pause();
}

// Keys act everywhere but where they type or act themselves.
document.addEventListener("keydown", (event) => {
    const target = event.target;
    if (target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement
        || target instanceof HTMLSelectElement || target instanceof HTMLButtonElement
        || target instanceof HTMLAnchorElement || target === player || target.isContentEditable)
        return;
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    if (event.key === " ") togglePlay();
    else if (event.key === "ArrowLeft") seekBy((event.shiftKey ? -60 : -10) * US_PER_S);
    else if (event.key === "ArrowRight") seekBy((event.shiftKey ? 60 : 10) * US_PER_S);
    else return;
    event.preventDefault();
});

// ---- clip ----------------------------------------------------------------

// What the strip put in a field: sent as the exact UTC time while the text is
// unchanged, so that a time the clock shows twice is not ambiguous.
const dragged = { "clip-from": null, "clip-to": null };

function fieldTime(id) {
    const text = $(id).value.trim();
    const mark = dragged[id];
    return mark && mark.text === text ? isoUtc(mark.us) : text;
}

function clipUrl() {
    const format = $("clip-format").value;
    return `/audio?from=${encodeURIComponent(fieldTime("clip-from"))}`
        + `&to=${encodeURIComponent(fieldTime("clip-to"))}&format=${format}&download=1`;
}

// The fields as the page reads them: from and to in µs, null where the page
// does not read the text (the server may: it reads more forms).
function typedRange() {
    const fromText = $("clip-from").value.trim(), toText = $("clip-to").value.trim();
    const from = readStationTime(fromText);
    let to = null;
    if (from !== null) {
        const length = toText.startsWith("+") ? readLength(toText) : null;
        to = length !== null ? from + length : readStationTime(toText);
    }
    return { fromText, toText, from, to };
}

// What the page can tell before asking: a missing field, a reversed range,
// one over 24 hours. Empty when the server is to judge.
function clipProblem() {
    const { fromText, toText, from, to } = typedRange();
    if (!fromText) return "From: give the clip's start, like 2027-01-02 14:30:00.";
    if (!toText) return "To: give the clip's end, like 2027-01-02 14:35:00, or a length, like +5m.";
    if (from === null || to === null) return "";
    if (to <= from) return "To must be after From.";
    if (to - from > MAX_CLIP_US) return `A clip is at most 24 hours; this one is ${lengthText((to - from) / US_PER_S)}.`;
    return "";
}

// Empty fields are no error until a download is asked for. A range the page
// reads is shown on the strip.
function updateClipLink() {
    const link = $("clip-download");
    const problem = clipProblem();
    const { fromText, toText, from, to } = typedRange();
    link.href = clipUrl();
    link.setAttribute("aria-disabled", String(Boolean(problem)));
    say("clip-message", fromText || toText ? problem : "");
    selection = !problem && from !== null && to !== null ? { fromUs: from, toUs: to } : null;
    drawStrip();
}

function fillClip(fromUs, toUs) {
    for (const [id, us] of [["clip-from", fromUs], ["clip-to", toUs]]) {
        const text = stationText(us);
        $(id).value = text;
        dragged[id] = { text, us };
    }
    updateClipLink();
}

// The server is asked first (the answer's head only: the reading stops
// there), so that a range it refuses gives its words here instead of a
// failed download.
$("clip-download").addEventListener("click", async (event) => {
    event.preventDefault();
    const problem = clipProblem();
    if (problem) { say("clip-message", problem); return; }
    const url = clipUrl();
    const stop = new AbortController();
    say("clip-message", "Asking for the clip…", false);
    try {
        const response = await fetch(url, { signal: stop.signal, cache: "no-store" });
        if (!response.ok) { say("clip-message", `The clip cannot be made: ${await answerError(response)}`); return; }
        stop.abort();
    } catch (error) {
        if (error.name !== "AbortError") { say("clip-message", `The clip cannot be made: ${error.message}`); return; }
    }
    say("clip-message", "The download has begun.", false);
    window.location.assign(url);
});

for (const id of ["clip-from", "clip-to"]) $(id).addEventListener("input", updateClipLink);
$("clip-format").addEventListener("change", updateClipLink);
$("clip-form").addEventListener("submit", (event) => { event.preventDefault(); $("clip-download").click(); });

// ---- live status -----------------------------------------------------------

function renderStatus(status) {
    const details = $("now-details"), alarms = $("now-alarms"), state = $("now-state");
    alarms.replaceChildren();
    state.className = "now-state";
    if (!status.running) {
        state.textContent = "VELDORAN is not running";
        state.classList.add("stopped");
        details.hidden = true;
        return;
    }
    details.hidden = false;
    if (status.recording) {
        const since = status.logStarted ? ` since ${stationText(status.logStarted * US_PER_S)}` : "";
        state.textContent = `Recording${since}`;
        state.classList.add("recording");
    } else {
        state.textContent = "Not recording";
        state.classList.add("idle");
    }
    if (status.recording && status.inputOk === false) state.textContent += ": no audio reaches the log";
    $("now-drive").textContent = status.drive || "–";
    $("now-log").textContent = status.log || "–";
    const peak = Number(status.peak);
    const shown = Number.isFinite(peak) && peak > -144 ? Math.max(-60, Math.min(0, peak)) : -60;
    $("now-meter-bar").style.width = `${((shown + 60) / 60) * 100}%`;
    $("now-meter-bar").classList.toggle("hot", shown > -6);
    $("now-meter").setAttribute("aria-valuenow", String(shown));
    $("now-peak").textContent = Number.isFinite(peak) && peak > -144 ? `${peak.toFixed(1)} dBFS` : "silence";
    $("now-silent").textContent = lengthText(status.silentSeconds || 0);
    const available = Math.max(0, Math.floor(status.secondsAvailable || 0));
    $("now-available").textContent = `${Math.floor(available / 3600)}:${pad(Math.floor((available % 3600) / 60))}`;
    $("now-lost").textContent = String(status.framesLost || 0);
    for (const name of status.alarms || []) {
        const badge = document.createElement("li");
        badge.className = "alarm";
        badge.textContent = name;
        alarms.appendChild(badge);
    }
}

// EventSource tries again by itself after a dropped stream, but not after a
// refusal (503 for too many streams, 401 for a token no longer taken): then
// the page asks once for the status (which leads to the sign-in on a 401)
// and starts the stream again after a while.
function watchStatus() {
    const source = new EventSource("/events");
    source.addEventListener("status", (event) => {
        try { renderStatus(JSON.parse(event.data)); } catch (error) { /* a broken line: the next one comes */ }
    });
    source.addEventListener("error", () => {
        const state = $("now-state");
        state.textContent = "The archive server cannot be reached; trying again…";
        state.className = "now-state stopped";
        if (source.readyState !== EventSource.CLOSED) return;
        setTimeout(() => {
            getJson("/api/status").then(renderStatus).catch(() => {});
            watchStatus();
        }, 5000);
    });
}

// ---- start ------------------------------------------------------------------

document.addEventListener("DOMContentLoaded", () => {
    attachStrip();
    updateClipLink();
    loadDays();
    watchStatus();
});

})();
