// The monitoring console: settings, status, the alert pipeline and the dictionaries of the
// main window. Everything that reaches the shell goes through `bridge`; without it (a plain
// browser) every shell call is skipped and the rest keeps working.
import { CommentGuardEngine } from './filter.js';
import { normalizeText, normalizeTikTokId } from './normalize.js';
import { TikFinityClient } from './tikfinity.js';
import { SolvennaApiClient, DEFAULT_API_BASE } from './api-client.js';

const bridge = window.shellBridge;

const STORAGE_KEY = 'solvenna_settings_v1';
const PERSONAL_KEY = 'solvenna_personal_words_v1';
const DEFAULT_TIKFINITY_URL = 'ws://127.0.0.1:21213/';
const SYNC_INTERVAL_MS = 300000;
const HISTORY_LIMIT = 20;

export const CATEGORY_LABEL = Object.freeze({
    self_harm: '自傷・自殺',
    violence: '暴力・死ね系',
    political: '政治規制',
    sexual: '下ネタ・罠',
    illegal_hate: '違法薬物・差別',
    personal: '個人NG',
    other: '即死注意',
});

// Guard-mode texts for the fallback reasons that have one of their own.
const FALLBACK_STATUS_TEXT = Object.freeze({
    auth_error: '合言葉エラー',
    blocked: '利用制限中',
});

const canInvoke = () => typeof bridge?.invoke === 'function';
const canListen = () => typeof bridge?.listen === 'function';
const canEmit = () => typeof bridge?.emit === 'function';

// Own-property lookup, so a code such as "constructor" never finds an inherited value.
function lookup(table, key) {
    return typeof key === 'string' && Object.hasOwn(table, key) ? table[key] : undefined;
}

export function escapeHtml(value) {
    return (value === undefined || value === null ? '' : String(value))
        .replace(/&/g, '&amp;')
        .replace(/</g, '&lt;')
        .replace(/>/g, '&gt;')
        .replace(/"/g, '&quot;');
}

const $ = (id) => document.getElementById(id);
const el = {
    fatalBanner: $('fatal-banner'),
    dotTf: $('dot-tf'),
    txtTf: $('txt-tf'),
    dotAi: $('dot-ai'),
    txtAi: $('txt-ai'),
    dotWords: $('dot-words'),
    txtWords: $('txt-words'),
    inpPasscode: $('inp-passcode'),
    inpTiktokId: $('inp-tiktok-id'),
    inpApiBase: $('inp-api-base'),
    inpTfUrl: $('inp-tf-url'),
    txtClientId: $('txt-client-id'),
    btnSaveConfig: $('btn-save-config'),
    cfgMsg: $('cfg-msg'),
    chkEditPos: $('chk-edit-pos'),
    chkContentProtect: $('chk-content-protect'),
    chkSound: $('chk-sound'),
    btnTestAlert: $('btn-test-alert'),
    inpDemoNick: $('inp-demo-nick'),
    inpDemoComment: $('inp-demo-comment'),
    btnDemoSend: $('btn-demo-send'),
    demoResult: $('demo-result'),
    historyList: $('history-list'),
    inpAddWord: $('inp-add-word'),
    selAddCat: $('sel-add-cat'),
    inpAddNote: $('inp-add-note'),
    dupPreview: $('dup-preview'),
    btnAddWord: $('btn-add-word'),
    addWordMsg: $('add-word-msg'),
    inpSearchWords: $('inp-search-words'),
    btnSyncWords: $('btn-sync-words'),
    txtSearchCount: $('txt-search-count'),
    sharedWordList: $('shared-word-list'),
    inpPersonalWord: $('inp-personal-word'),
    btnAddPersonal: $('btn-add-personal'),
    personalWordList: $('personal-word-list'),
};

// ---------------------------------------------------------------- settings and status

export function generateUuidV4() {
    if (typeof globalThis.crypto?.randomUUID === 'function') return globalThis.crypto.randomUUID();
    return 'xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx'.replace(/[xy]/g, (c) => {
        const r = Math.floor(Math.random() * 16);
        return (c === 'x' ? r : (r & 3) | 8).toString(16);
    });
}

export function loadSettings() {
    let raw;
    try {
        raw = JSON.parse(localStorage.getItem(STORAGE_KEY) || '{}');
    } catch {
        raw = null;
    }
    if (raw === null || raw === undefined) raw = {};
    return {
        clientId: raw.clientId || generateUuidV4(),
        passcode: raw.passcode || '',
        tiktokId: raw.tiktokId || '',
        apiBase: raw.apiBase || DEFAULT_API_BASE,
        tikfinityUrl: raw.tikfinityUrl || DEFAULT_TIKFINITY_URL,
        contentProtected: raw.contentProtected !== false,
        playSound: Boolean(raw.playSound),
    };
}

export function saveSettings(s) {
    localStorage.setItem(STORAGE_KEY, JSON.stringify(s));
}

export function setStatus(dotEl, txtEl, level, text) {
    dotEl.className = `dot ${level}`;
    txtEl.textContent = text;
}

export async function updateTrayTooltip() {
    if (!canInvoke()) return;
    const chat = tfConnected ? 'TikFinity接続中' : 'TikFinity待ち';
    const text = `Solvenna (${chat} / 共有${engine.sharedWords.length}件)`;
    try {
        await bridge.invoke('set_tray_tooltip', { text });
    } catch {
        // The tooltip is cosmetic; the indicators in the page carry the same news.
    }
}

export function showFatal(msg) {
    if (!el.fatalBanner) return;
    el.fatalBanner.hidden = false;
    el.fatalBanner.textContent = `エラー: ${msg}`;
}

export async function emitOverlay(eventName, payload) {
    if (!canEmit()) return;
    await bridge.emit(eventName, payload);
}

function errorEventMessage(event) {
    // Prefer the thrown error's own message; the event's text carries an "Uncaught" prefix.
    const error = event?.error;
    if (error !== undefined && error !== null && typeof error === 'object') {
        return error.message || '不明なエラー';
    }
    return event?.message || '不明なエラー';
}

function rejectionMessage(event) {
    const reason = event?.reason;
    if (!reason) return '非同期エラー';
    try {
        return String(reason);
    } catch {
        return '非同期エラー';
    }
}

// ---------------------------------------------------------------- alert pipeline

// The first `units` UTF-16 code units of `s`, one more when the cut would split a surrogate
// pair: the snippet never shows half a character. Text of the Basic Multilingual Plane, and
// halves that came apart before, are cut exactly at `units`.
function headOf(s, units) {
    const high = s.charCodeAt(units - 1);
    const low = s.charCodeAt(units);
    const splitsPair = high >= 0xd800 && high <= 0xdbff && low >= 0xdc00 && low <= 0xdfff;
    return s.slice(0, splitsPair ? units + 1 : units);
}

export function maskForAlert(text) {
    const s = (text === undefined || text === null ? '' : String(text)).trim();
    if (!s) return '';
    if (s.length <= 3) return `${headOf(s, 1)}○○`;
    return `${headOf(s, 3)}…（読むな）`;
}

function alertTime(date) {
    return date.toLocaleTimeString('ja-JP', {
        hour: 'numeric',
        minute: '2-digit',
        second: '2-digit',
        hourCycle: 'h23',
    });
}

export function playSubtleBeep() {
    try {
        const AudioCtx = window.AudioContext || window.webkitAudioContext;
        const ctx = new AudioCtx();
        const osc = ctx.createOscillator();
        const gain = ctx.createGain();
        osc.type = 'triangle';
        osc.frequency.value = 880;
        gain.gain.value = 0.08;
        osc.connect(gain);
        gain.connect(ctx.destination);
        // Each beep gets a fresh context (a context made before a user gesture may stay
        // suspended); release it once the tone is over so a long stream does not pile them up.
        osc.onended = () => {
            ctx.close().catch(() => {});
        };
        osc.start();
        osc.stop(ctx.currentTime + 0.14);
    } catch {
        // No audio is no reason to disturb the stream.
    }
}

export async function triggerAlert({ comment, nickname, verdict }) {
    const v = verdict ?? {};
    const payload = {
        id: `${Date.now()}-${Math.random().toString(36).slice(2, 6)}`,
        at: alertTime(new Date()),
        target: v.target || 'comment',
        category: v.category || 'other',
        categoryLabel: lookup(CATEGORY_LABEL, v.category) ?? '即死注意',
        reason: v.reason || '即死リスク検知',
        mode: v.mode || 'ai',
        nickname: nickname || '不明',
        snippet: maskForAlert(comment),
        rawComment: comment ?? '',
    };
    if (canInvoke()) await bridge.invoke('show_overlay', { interactive: el.chkEditPos.checked });
    await emitOverlay('solvenna:alert', payload);
    if (settings.playSound) playSubtleBeep();
    historyItems.unshift(payload);
    if (historyItems.length > HISTORY_LIMIT) historyItems.length = HISTORY_LIMIT;
    renderHistory();
}

export async function handleIncomingChat(chat) {
    const decision = engine.evaluateLocal(chat);
    if (decision.action === 'alert') {
        await triggerAlert({ comment: chat.comment, nickname: chat.nickname, verdict: decision.verdict });
        return decision.verdict;
    }
    if (decision.action === 'skip') {
        return { alert: false, mode: decision.reason };
    }
    const answer = await api.checkComment(decision.payload);
    if (answer?.mode === 'fallback_local') {
        setStatus(el.dotAi, el.txtAi, 'warn', lookup(FALLBACK_STATUS_TEXT, answer.fallbackReason) ?? '辞書のみ稼働');
        return answer;
    }
    setStatus(el.dotAi, el.txtAi, 'ok', 'AI＋辞書 稼働中');
    engine.recordAiResult(decision.meta, answer);
    if (answer?.alert) {
        await triggerAlert({ comment: chat.comment, nickname: chat.nickname, verdict: answer });
    }
    return answer;
}

export function renderHistory() {
    if (historyItems.length === 0) {
        el.historyList.innerHTML = '<div class="hint">まだアラートはありません</div>';
        return;
    }
    el.historyList.innerHTML = historyItems
        .map((h) => {
            const nameFlag = h.target === 'name' || h.target === 'both' ? ' <b>[名前もNG]</b>' : '';
            return (
                '<div class="history-item">' +
                `<div><b>${escapeHtml(h.at)}</b> [${escapeHtml(h.categoryLabel)}] ${escapeHtml(h.reason)}${nameFlag}</div>` +
                '<div style="margin-top: 2px; opacity: 0.85">' +
                `投稿者: ${escapeHtml(h.nickname)} · ${escapeHtml(h.snippet)} (${escapeHtml(h.mode)})` +
                '</div></div>'
            );
        })
        .join('');
}

export function fireTestAlert() {
    return triggerAlert({
        comment: 'テスト通知（配信画面には透けて映りません）',
        nickname: 'テスト視聴者',
        verdict: {
            alert: true,
            target: 'both',
            category: 'political',
            reason: 'テスト通知（透過チェック）',
            mode: 'test',
        },
    });
}

// A verdict from an unusual service answer may lack a field; show a dash rather than "undefined".
const shown = (value) => (value === undefined || value === null || value === '' ? '-' : String(value));

async function runDemo() {
    const comment = el.inpDemoComment.value.trim();
    const nickname = el.inpDemoNick.value.trim() || 'デモ視聴者';
    if (!comment) return;
    el.demoResult.textContent = '判定中...';
    const started = performance.now();
    const verdict = await handleIncomingChat({ comment, nickname, userId: `demo-${Date.now()}` });
    const ms = Math.round(performance.now() - started);
    el.demoResult.textContent = verdict?.alert
        ? `検知 (${shown(verdict.mode)} / ${ms}ms): ${shown(verdict.reason)}`
        : `スルー (${shown(verdict?.mode)} / ${ms}ms)`;
}

// ---------------------------------------------------------------- dictionaries

export async function syncSharedWords({ force = false } = {}) {
    if (!api.isConfigured()) {
        setStatus(el.dotWords, el.txtWords, 'warn', '未設定');
        setStatus(el.dotAi, el.txtAi, 'warn', '合言葉を入力');
        renderSharedWordList();
        updateTrayTooltip();
        return;
    }
    const result = await api.fetchSharedWords({ force });
    if (!result.ok) {
        setStatus(el.dotWords, el.txtWords, 'err', result.error || '同期エラー');
        if (result.status === 401) setStatus(el.dotAi, el.txtAi, 'err', '合言葉エラー');
        return;
    }
    if (!result.notModified) engine.setSharedWords(result.words);
    setStatus(el.dotWords, el.txtWords, 'ok', `${engine.sharedWords.length}件 同期済み`);
    setStatus(el.dotAi, el.txtAi, 'ok', 'AI＋辞書 稼働中');
    renderSharedWordList();
    renderDupPreview();
    updateTrayTooltip();
}

function sharedCategoryLabel(code) {
    return lookup(CATEGORY_LABEL, code) ?? 'その他';
}

export function renderSharedWordList() {
    const query = el.inpSearchWords.value;
    const matches = engine.searchSharedWords(query);
    const total = engine.sharedWords.length;
    el.txtSearchCount.textContent = query.trim()
        ? `${matches.length}件表示（全${total}件）`
        : `全${total}件（起動時＋5分ごとに自動同期）`;
    if (matches.length === 0) {
        el.sharedWordList.innerHTML = '<div class="hint" style="padding: 12px 0">一致するワードが見つかりません</div>';
        return;
    }
    el.sharedWordList.innerHTML = matches
        .map(
            (w) =>
                '<div class="word-item"><div class="word-main">' +
                `<div class="word-title"><span>${escapeHtml(w.word)}</span>` +
                `<span class="badge">${escapeHtml(sharedCategoryLabel(w.category))}</span></div>` +
                `<div class="word-meta">${escapeHtml(w.note || 'メモなし')} · @${escapeHtml(w.added_by_tiktok_id || 'system')}</div>` +
                '</div></div>',
        )
        .join('');
}

const ADD_ALLOWED = new Set(['covered', 'broader', 'none']);

export function renderDupPreview() {
    const check = engine.checkDuplicate(el.inpAddWord.value);
    el.btnAddWord.disabled = !ADD_ALLOWED.has(check.status);
    const names = (check.matches ?? [])
        .slice(0, 3)
        .map((w) => `「${escapeHtml(w.word)}」`)
        .join('・');
    let html = '';
    switch (check.status) {
        case 'too_short':
            html = '<div class="notice-box warn">誤爆防止のため、記号を除いて2文字以上で入力してください</div>';
            break;
        case 'exact':
            html =
                `<div class="notice-box err">すでに登録済みです：「<b>${escapeHtml(check.match?.word)}</b>」` +
                `（@${escapeHtml(check.match?.added_by_tiktok_id || 'system')}）</div>`;
            break;
        case 'covered':
            html = `<div class="notice-box info">既存の ${names} で自動的に反応します（別表記として追加も可能）</div>`;
            break;
        case 'broader':
            html = `<div class="notice-box warn">既存の ${names} より短い語です。通常のコメントで誤爆しないか確認してください</div>`;
            break;
        case 'none':
            html = '<div class="notice-box ok">重複なし。このまま追加できます</div>';
            break;
        default:
            break;
    }
    el.dupPreview.innerHTML = html;
}

async function registerSharedWord() {
    const word = el.inpAddWord.value.trim();
    const category = el.selAddCat.value;
    const note = el.inpAddNote.value.trim();
    el.btnAddWord.disabled = true;
    el.addWordMsg.innerHTML = '<div class="notice-box info">誤爆チェック・登録中...</div>';
    const result = await api.addSharedWord({ word, category, note });
    if (!result.ok) {
        const clash = result.existing ? `（@${escapeHtml(result.existing.added_by_tiktok_id)}）` : '';
        el.addWordMsg.innerHTML = `<div class="notice-box err">${escapeHtml(result.error)}${clash}</div>`;
        renderDupPreview();
        return;
    }
    el.inpAddWord.value = '';
    el.inpAddNote.value = '';
    el.addWordMsg.innerHTML = `<div class="notice-box ok">「${escapeHtml(result.item?.word)}」を追加しました</div>`;
    await syncSharedWords({ force: true });
}

export function loadPersonalWords() {
    try {
        const value = JSON.parse(localStorage.getItem(PERSONAL_KEY) || '[]');
        if (!Array.isArray(value)) return [];
        return value.filter((w) => typeof w === 'string' && w.trim() !== '');
    } catch {
        return [];
    }
}

export function savePersonalWords(words) {
    localStorage.setItem(PERSONAL_KEY, JSON.stringify(words));
}

export function renderPersonalWords() {
    if (personalWords.length === 0) {
        el.personalWordList.innerHTML = '<div class="hint" style="padding: 12px 0">個人NGワードはありません</div>';
        return;
    }
    el.personalWordList.innerHTML = personalWords
        .map(
            (w, i) =>
                '<div class="word-item"><div class="word-main">' +
                `<div class="word-title">${escapeHtml(w)}</div></div>` +
                `<button type="button" class="danger-sm" data-remove-personal="${i}">削除</button></div>`,
        )
        .join('');
}

function addPersonalWord() {
    const text = el.inpPersonalWord.value.trim();
    const normalized = normalizeText(text);
    if (normalized.length < 2) return;
    if (!personalWords.some((w) => normalizeText(w) === normalized)) {
        personalWords.push(text);
        savePersonalWords(personalWords);
        engine.setPersonalWords(personalWords);
        renderPersonalWords();
    }
    el.inpPersonalWord.value = '';
}

function removePersonalWord(event) {
    const target = event.target;
    if (!(target instanceof Element) || !target.hasAttribute('data-remove-personal')) return;
    const index = Number(target.getAttribute('data-remove-personal'));
    if (!Number.isInteger(index) || index < 0 || index >= personalWords.length) return;
    personalWords.splice(index, 1);
    savePersonalWords(personalWords);
    engine.setPersonalWords(personalWords);
    renderPersonalWords();
}

// ---------------------------------------------------------------- form, switches, tabs

async function saveConfig() {
    const passcode = el.inpPasscode.value.trim();
    const tiktokId = normalizeTikTokId(el.inpTiktokId.value);
    if (!passcode) {
        el.cfgMsg.textContent = 'Ostrel合言葉を入力してください';
        return;
    }
    if (!tiktokId) {
        el.cfgMsg.textContent = 'TikTok IDは半角英数字・.・_ で入力してください';
        return;
    }
    settings.passcode = passcode;
    settings.tiktokId = tiktokId;
    settings.apiBase = (el.inpApiBase.value.trim() || DEFAULT_API_BASE).replace(/\/$/, '');
    settings.tikfinityUrl = el.inpTfUrl.value.trim() || DEFAULT_TIKFINITY_URL;
    el.inpTiktokId.value = tiktokId;
    saveSettings(settings);
    api.configure(settings);
    tikfinity.setEndpoint(settings.tikfinityUrl);
    tikfinity.start();
    el.cfgMsg.textContent = '同期中...';
    await syncSharedWords({ force: true });
    el.cfgMsg.textContent = '保存しました（監視中）';
}

async function onEditPositionChange() {
    const editable = el.chkEditPos.checked;
    if (canInvoke()) await bridge.invoke('set_overlay_interactive', { interactive: editable });
    await emitOverlay('solvenna:edit-mode', { editable });
}

async function onContentProtectChange() {
    settings.contentProtected = el.chkContentProtect.checked;
    saveSettings(settings);
    if (canInvoke()) await bridge.invoke('set_content_protection', { enabled: settings.contentProtected });
}

function onSoundChange() {
    settings.playSound = el.chkSound.checked;
    saveSettings(settings);
}

function selectTab(button) {
    for (const node of document.querySelectorAll('.tab-btn, .tab-panel')) node.classList.remove('active');
    button.classList.add('active');
    document.getElementById(`tab-${button.dataset.tab}`)?.classList.add('active');
}

function onChatStatus(state, detail) {
    tfConnected = state === 'connected';
    const level = state === 'connected' ? 'ok' : state === 'connecting' ? 'warn' : 'err';
    setStatus(el.dotTf, el.txtTf, level, detail);
    updateTrayTooltip();
}

export async function boot() {
    if (canInvoke()) {
        try {
            await bridge.invoke('set_content_protection', { enabled: settings.contentProtected });
        } catch {
            // The shell re-applies protection whenever it shows a window.
        }
    }
    if (canListen()) {
        await bridge.listen('solvenna:tray-test', () => {
            fireTestAlert();
        });
    }
    // The window is shown only after two drawn frames, so it never flashes a blank page.
    requestAnimationFrame(() => {
        requestAnimationFrame(() => {
            if (!canInvoke()) return;
            Promise.resolve()
                .then(() => bridge.invoke('window_ready', { label: 'main' }))
                .catch(() => {});
        });
    });
    tikfinity.start();
    syncSharedWords({ force: true });
    setInterval(() => {
        syncSharedWords({ force: false });
    }, SYNC_INTERVAL_MS);
}

// ---------------------------------------------------------------- start of the page

window.addEventListener('error', (event) => showFatal(errorEventMessage(event)));
window.addEventListener('unhandledrejection', (event) => showFatal(rejectionMessage(event)));

const settings = loadSettings();
saveSettings(settings);

const personalWords = loadPersonalWords();
const historyItems = [];
let tfConnected = false;

const engine = new CommentGuardEngine();
engine.setPersonalWords(personalWords);

const api = new SolvennaApiClient({
    apiBase: settings.apiBase,
    passcode: settings.passcode,
    clientId: settings.clientId,
    tiktokId: settings.tiktokId,
});

const tikfinity = new TikFinityClient({
    endpoint: settings.tikfinityUrl,
    WebSocketImpl: window.WebSocket,
    onStatus: onChatStatus,
    onChat: (chat) => {
        handleIncomingChat(chat);
    },
});

el.btnSaveConfig.addEventListener('click', saveConfig);
el.chkEditPos.addEventListener('change', onEditPositionChange);
el.chkContentProtect.addEventListener('change', onContentProtectChange);
el.chkSound.addEventListener('change', onSoundChange);
el.btnTestAlert.addEventListener('click', () => {
    fireTestAlert();
});
el.btnDemoSend.addEventListener('click', runDemo);
el.inpAddWord.addEventListener('input', renderDupPreview);
el.btnAddWord.addEventListener('click', registerSharedWord);
el.inpSearchWords.addEventListener('input', renderSharedWordList);
el.btnSyncWords.addEventListener('click', () => {
    syncSharedWords({ force: true });
});
el.btnAddPersonal.addEventListener('click', addPersonalWord);
el.personalWordList.addEventListener('click', removePersonalWord);
for (const button of document.querySelectorAll('.tab-btn')) {
    button.addEventListener('click', () => selectTab(button));
}

el.inpPasscode.value = settings.passcode;
el.inpTiktokId.value = settings.tiktokId;
el.inpApiBase.value = settings.apiBase;
el.inpTfUrl.value = settings.tikfinityUrl;
el.txtClientId.textContent = settings.clientId;
el.chkContentProtect.checked = settings.contentProtected;
el.chkSound.checked = settings.playSound;
el.chkEditPos.checked = false;

renderPersonalWords();
renderDupPreview();

boot();
