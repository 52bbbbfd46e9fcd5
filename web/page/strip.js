// The day's strip: its minutes drawn on a canvas (loudness, silence, gaps,
// events, the clip chosen, the playing time), what the pointer reads and does
// on it, its zoom, and the day's events listed in words under it.

import { fillClip } from "./clip.js";
import { $, shown } from "./page.js";
import { playFrom, playOn } from "./player.js";
import { clockText, lengthText, pad, US_PER_MIN, US_PER_S, wall } from "./time.js";

// One column per clock minute across the canvas's whole width, so that minute
// i lies at [i, i + 1) * width / minutes of its bounding box. From the top:
// the events' band, the loudness (-60 to 0 LUFS from its foot to its top), a
// band that shows which minutes a log covers, the hour axis.
const STRIP = { height: 150, events: 14, cover: 5, axis: 18 };
const COLOURS = {
    audio: "#1f6fb2", silence: "#e0900f", unmeasured: "#9aa2aa", grid: "#e4e8ec",
    tick: "#6b7280", label: "#1f2933", selection: "rgba(255, 190, 0, 0.30)",
    selectionEdge: "#c98f00", playhead: "#d0021b", cursor: "#1f2933",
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
export function listEvents() {
    const list = $("day-events");
    list.replaceChildren();
    for (const event of shown.day.events) {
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
    $("day-events-title").hidden = shown.day.events.length === 0;
}

const READOUT_HINT = "Point at the strip for a time; click to play from there, drag to choose a clip.";
const canvas = $("strip");
const scroller = $("strip-scroll");
let drag = null;
let zoom = 1;
let cursor = null;  // the keyboard's minute while the strip has the focus, else null

function minuteCount() { return shown.day ? shown.day.minutes : 1440; }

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
    return shown.day.startUs + fraction * minuteCount() * US_PER_MIN;
}

function minuteIndex(us) { return Math.floor((us - shown.day.startUs) / US_PER_MIN); }

export function drawStrip() {
    const { day, selection, playhead } = shown;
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
    if (cursor !== null) {
        // A box around the cursor's minute, a few pixels wide where a minute is narrower.
        const wide = Math.max(right(cursor) - left(cursor), y(5));
        const x = Math.round((left(cursor) + right(cursor) - wide) / 2);
        g.strokeStyle = COLOURS.cursor;
        g.lineWidth = 2 * line;
        g.strokeRect(x, y(box.top) + line, wide, y(box.height + STRIP.cover) - line);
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
        const w = wall(shown.day.startUs + i * US_PER_MIN);
        if (w.getUTCMinutes() !== 0) continue;
        const hour = w.getUTCHours();
        marks.push({ minute: i, labelled: hour % step === 0,
            text: perHour * step >= 56 ? `${pad(hour)}:00` : pad(hour) });
    }
    return marks;
}

function describeMinute(us) {
    const i = minuteIndex(us);
    const state = shown.day.state[i];
    const level = shown.day.level[i];
    if (state === "1") return level === null ? "audio" : `audio, ${level.toFixed(1)} LUFS`;
    if (state === "2") return "silence";
    if (state === "3") return "audio, not yet measured";
    return "no log";
}

// The events within a few pixels of the pointer.
function eventsNear(clientX) {
    const rect = canvas.getBoundingClientRect();
    return shown.day.events.filter((event) => {
        const x = rect.left + ((event.timeUs - shown.day.startUs) / (minuteCount() * US_PER_MIN)) * rect.width;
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
    return { fromUs: shown.day.startUs + a * US_PER_MIN, toUs: shown.day.startUs + (b + 1) * US_PER_MIN };
}

// A zoomed strip scrolls on with the playing time while the operator has it
// in view; scrolled elsewhere, it stays where they put it.
let playheadSeen = false;

export function followPlayhead() {
    const { day, playhead } = shown;
    if (!day || playhead === null || playhead < day.startUs || playhead >= day.endUs) {
        playheadSeen = false;
        return;
    }
    const x = ((playhead - day.startUs) / (minuteCount() * US_PER_MIN)) * canvas.getBoundingClientRect().width;
    const inView = x >= scroller.scrollLeft && x < scroller.scrollLeft + scroller.clientWidth;
    if (!inView && playheadSeen && !drag) scroller.scrollLeft = x - scroller.clientWidth / 4;
    else playheadSeen = inView;
}

// The playing time has gone on into the day now shown: the strip follows it.
export function followIntoNewDay() { playheadSeen = true; }

// A day newly shown: the readout's hint (or the keyboard's cursor) again and,
// zoomed, its first audio in view.
export function showFirstAudio() {
    const first = shown.day.state.search(/[123]/);
    if (cursor !== null) cursor = Math.max(first, 0);
    readCursor();
    drawStrip();
    const width = canvas.getBoundingClientRect().width;
    scroller.scrollLeft = first < 0 ? 0 : (first / minuteCount()) * width - scroller.clientWidth / 8;
}

// The strip from the keyboard: while it has the focus (reached with Tab), the
// arrows move a minute cursor, read out in #readout, which is a live region
// only then, and Enter plays from it. A pointer on the strip does not take
// the focus, so that after a click the arrows go on moving the playing time.
function readCursor() {
    if (cursor === null) {
        $("readout").textContent = READOUT_HINT;
        return;
    }
    const us = shown.day.startUs + cursor * US_PER_MIN;
    const near = shown.day.events.filter((event) => minuteIndex(event.timeUs) === cursor);
    $("readout").textContent = `${clockText(us)}: ${describeMinute(us)}`
        + near.map((event) => ` · ${eventText(event)}`).join("");
}

function moveCursor(minute) {
    cursor = Math.min(Math.max(minute, 0), minuteCount() - 1);
    readCursor();
    drawStrip();
    const width = canvas.getBoundingClientRect().width;
    const x0 = (cursor / minuteCount()) * width, x1 = ((cursor + 1) / minuteCount()) * width;
    if (x0 < scroller.scrollLeft || x1 > scroller.scrollLeft + scroller.clientWidth)
        scroller.scrollLeft = x0 - scroller.clientWidth / 2;
}

function cursorStart() {
    const { day, playhead } = shown;
    if (playhead !== null && playhead >= day.startUs && playhead < day.endUs) return minuteIndex(playhead);
    return Math.max(day.state.search(/[123]/), 0);
}

function attachKeys() {
    canvas.addEventListener("mousedown", (event) => { if (document.activeElement !== canvas) event.preventDefault(); });
    canvas.addEventListener("focus", () => {
        if (!shown.day) return;
        $("readout").setAttribute("aria-live", "polite");
        moveCursor(cursorStart());
    });
    canvas.addEventListener("blur", () => {
        $("readout").removeAttribute("aria-live");
        cursor = null;
        readCursor();
        drawStrip();
    });
    // Taken before the page's keys (player.js), which leave a handled key alone.
    canvas.addEventListener("keydown", (event) => {
        if (cursor === null || event.ctrlKey || event.altKey || event.metaKey) return;
        const step = event.shiftKey ? 10 : 1;
        if (event.key === "ArrowLeft") moveCursor(cursor - step);
        else if (event.key === "ArrowRight") moveCursor(cursor + step);
        else if (event.key === "Home") moveCursor(0);
        else if (event.key === "End") moveCursor(minuteCount() - 1);
        else if (event.key === "Enter") playFrom(shown.day.startUs + cursor * US_PER_MIN);
        else return;
        event.preventDefault();
    });
}

// What a zoom keeps in place on the screen: the playing time when it is in
// view (at 1× it always is, so zooming in goes to what is being heard), else
// the middle of the view.
function zoomAnchor(width) {
    const { day, playhead } = shown;
    if (day && playhead !== null && playhead >= day.startUs && playhead < day.endUs) {
        const x = ((playhead - day.startUs) / (minuteCount() * US_PER_MIN)) * width;
        if (x >= scroller.scrollLeft && x <= scroller.scrollLeft + scroller.clientWidth)
            return { at: x / width, onScreen: x - scroller.scrollLeft };
    }
    return { at: (scroller.scrollLeft + scroller.clientWidth / 2) / width, onScreen: scroller.clientWidth / 2 };
}

function setZoom(next) {
    const anchor = zoomAnchor(Math.max(canvas.getBoundingClientRect().width, 1));
    zoom = next;
    $("zoom-level").textContent = `${zoom}×`;
    $("zoom-out").disabled = zoom === 1;
    $("zoom-in").disabled = zoom >= zoomLimit();
    drawStrip();
    scroller.scrollLeft = anchor.at * canvas.getBoundingClientRect().width - anchor.onScreen;
}

export function attachStrip() {
    canvas.addEventListener("pointerdown", (event) => {
        if (!shown.day || !event.isPrimary || event.button !== 0) return;
        drag = { x: event.clientX, moved: false, touch: event.pointerType === "touch" };
        if (!drag.touch) canvas.setPointerCapture(event.pointerId);
    });
    canvas.addEventListener("pointermove", (event) => {
        if (!shown.day) return;
        if (drag && !drag.touch && Math.abs(event.clientX - drag.x) > 4) {
            drag.moved = true;
            const chosen = shown.selection = dragSelection(drag.x, event.clientX);
            $("readout").textContent = `Clip ${clockText(chosen.fromUs)} to ${clockText(chosen.toUs)}`
                + ` (${lengthText((chosen.toUs - chosen.fromUs) / US_PER_S)})`;
            drawStrip();
        } else if (!drag) {
            hover(event.clientX);
        }
    });
    canvas.addEventListener("pointerup", (event) => {
        if (!drag) return;
        const done = drag;
        drag = null;
        if (done.moved) {
            fillClip(shown.selection.fromUs, shown.selection.toUs);
            return;
        }
        const us = Math.floor(usAtX(event.clientX) / US_PER_S) * US_PER_S;
        if (cursor !== null) moveCursor(minuteIndex(us));
        playFrom(us);
    });
    canvas.addEventListener("pointercancel", () => { drag = null; });
    canvas.addEventListener("pointerleave", () => {
        if (drag) return;
        canvas.title = "";
        readCursor();
    });
    attachKeys();
    $("zoom-in").addEventListener("click", () => setZoom(Math.min(zoom * 2, zoomLimit())));
    $("zoom-out").addEventListener("click", () => setZoom(Math.max(zoom / 2, 1)));
    new ResizeObserver(() => setZoom(Math.min(zoom, zoomLimit()))).observe(scroller);
    setZoom(1);
}
