// The archive page: the days that hold logs, a day as a strip of its minutes,
// one player, the clip's download link and the logger's live status, each
// part a module of its own (./calendar.js, ./strip.js, ./player.js,
// ./clip.js, ./status.js) over the station's time (./time.js) and what they
// share (./page.js).
// Times are shown in the logger's (the station's) local time, which the day's
// answer gives as UTC offsets; the browser's own zone is never used for them.
// The server reads the audio range, so a typed time goes to it as typed and
// its words are shown when it refuses one.
// A module runs once the document is parsed, so every element is there.

import { loadDays } from "./calendar.js";
import { attachClip, updateClipLink } from "./clip.js";
import { attachPlayer } from "./player.js";
import { watchStatus } from "./status.js";
import { attachStrip } from "./strip.js";

attachPlayer();
attachClip();
attachStrip();
updateClipLink();
loadDays();
watchStatus();
