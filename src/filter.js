// Stage 1 of the comment guard: dictionary hits alert at once, harmless or
// already judged comments are skipped, everything else goes to the guard
// service together with what exactly it has to judge.
import { normalizeText, isTrivialSafeComment, SAFE_COMPOUND_EXCEPTIONS } from './normalize.js';

const MAX_COMMENT_CACHE = 500;
const MIN_WORD_LENGTH = 2;

function isRecord(value) {
    return value !== null && typeof value === 'object' && !Array.isArray(value);
}

// Downloaded dictionaries are not trusted to hold only texts; a value whose
// text form cannot be taken must not throw inside the console.
function asText(value) {
    if (value === undefined || value === null) return '';
    if (typeof value === 'string') return value;
    try {
        return String(value);
    } catch {
        return '';
    }
}

// A message field that is not text normalises to "" everywhere else in the engine, so it
// must not become matchable (or be sent) through its text form here either.
function textOnly(value) {
    return typeof value === 'string' ? value : '';
}

// The same white space as normalize.js, which keeps its own set private.
function trimWhiteSpace(text) {
    return text.replace(
        /^[\t-\r \u00A0\u1680\u2000-\u200A\u2028\u2029\u202F\u205F\u3000\uFEFF]+|[\t-\r \u00A0\u1680\u2000-\u200A\u2028\u2029\u202F\u205F\u3000\uFEFF]+$/g,
        '',
    );
}

function sharedWordItem(raw) {
    const sentNormalized = raw.normalized;
    const category = asText(raw.category);
    return {
        id: raw.id === undefined || raw.id === null ? null : raw.id,
        word: asText(raw.word),
        // The service's own normalisation wins, so both sides agree on what hits.
        normalized:
            typeof sentNormalized === 'string' && sentNormalized !== '' ? sentNormalized : normalizeText(raw.word),
        category: category === '' ? 'other' : category,
        note: asText(raw.note),
        added_by_tiktok_id: asText(raw.added_by_tiktok_id),
        created_at: asText(raw.created_at),
        source: 'shared',
    };
}

function personalWordItem(text) {
    return {
        word: trimWhiteSpace(text),
        normalized: normalizeText(text),
        category: 'personal',
        note: '個人NGワード',
        source: 'personal',
    };
}

function longEnough(item) {
    return item.normalized.length >= MIN_WORD_LENGTH;
}

function listOf(words) {
    return Array.isArray(words) ? words : [];
}

function matchWordInNormalized(normText, wordItem) {
    const needle = wordItem.normalized;
    if (!needle || !normText.includes(needle)) return false;
    // Own keys only: a word such as "constructor" must not find the object's prototype.
    if (!Object.hasOwn(SAFE_COMPOUND_EXCEPTIONS, needle)) return true;
    let rest = normText;
    for (const compound of SAFE_COMPOUND_EXCEPTIONS[needle]) {
        rest = rest.split(compound).join('');
    }
    // Joining the pieces may form the word anew ("しねましね" -> "しね"); that counts.
    return rest.includes(needle);
}

function dictionaryVerdict(item, target) {
    if (item.source === 'personal') {
        return {
            alert: true,
            target,
            category: 'personal',
            reason: '個人NGワード',
            matchedWord: item.word,
            mode: 'local_personal',
        };
    }
    return {
        alert: true,
        target,
        category: item.category,
        reason: item.note !== '' ? item.note : 'NGワード(' + item.word + ')',
        matchedWord: item.word,
        mode: 'local_shared',
    };
}

export class CommentGuardEngine {
    constructor() {
        this.sharedWords = [];
        this.personalWords = [];
        this.commentCache = new Map();
        this.userCache = new Map();
    }

    setSharedWords(words) {
        this.sharedWords = listOf(words).filter(isRecord).map(sharedWordItem).filter(longEnough);
        this.#clearCaches();
    }

    setPersonalWords(words) {
        const items = [];
        for (const entry of listOf(words)) {
            if (typeof entry === 'string') items.push(personalWordItem(entry));
            else if (isRecord(entry)) items.push(personalWordItem(asText(entry.word)));
        }
        this.personalWords = items.filter(longEnough);
        this.#clearCaches();
    }

    // Cleared even when the list did not change, so a new NG word takes effect
    // for comments and names already judged harmless.
    #clearCaches() {
        this.commentCache.clear();
        this.userCache.clear();
    }

    allWords() {
        return [...this.personalWords, ...this.sharedWords];
    }

    findLocalHit(rawText) {
        const normText = normalizeText(rawText);
        if (normText === '') return null;
        for (const item of this.personalWords) {
            if (matchWordInNormalized(normText, item)) return item;
        }
        for (const item of this.sharedWords) {
            if (matchWordInNormalized(normText, item)) return item;
        }
        return null;
    }

    searchSharedWords(query) {
        const text = trimWhiteSpace(asText(query)).toLowerCase();
        if (text === '') return [...this.sharedWords];
        const normQuery = normalizeText(text);
        return this.sharedWords.filter(
            (item) =>
                item.word.toLowerCase().includes(text) ||
                item.note.toLowerCase().includes(text) ||
                item.added_by_tiktok_id.toLowerCase().includes(text) ||
                (normQuery !== '' && item.normalized.includes(normQuery)),
        );
    }

    checkDuplicate(rawWord) {
        const normalized = normalizeText(rawWord);
        if (normalized === '') return { status: 'empty', normalized: '' };
        if (normalized.length < MIN_WORD_LENGTH) return { status: 'too_short', normalized };
        const match = this.sharedWords.find((item) => item.normalized === normalized);
        if (match) return { status: 'exact', normalized, match };
        const covering = this.sharedWords.filter((item) => normalized.includes(item.normalized));
        if (covering.length > 0) return { status: 'covered', normalized, matches: covering };
        const broader = this.sharedWords.filter((item) => item.normalized.includes(normalized));
        if (broader.length > 0) return { status: 'broader', normalized, matches: broader };
        return { status: 'none', normalized };
    }

    evaluateLocal(message) {
        const record = isRecord(message) ? message : {};
        const comment = textOnly(record.comment);
        const nickname = textOnly(record.nickname);
        const userId = textOnly(record.userId);

        // Chosen before trimming: a blank userId does not fall back to the name.
        const userKey = trimWhiteSpace(userId !== '' ? userId : nickname);

        const commentHit = this.findLocalHit(comment);
        const nameHit = this.findLocalHit(nickname);
        if (commentHit || nameHit) {
            const target = commentHit && nameHit ? 'both' : commentHit ? 'comment' : 'name';
            return { action: 'alert', verdict: dictionaryVerdict(commentHit ?? nameHit, target) };
        }

        let nameJudged = false;
        if (userKey !== '') {
            const entry = this.userCache.get(userKey);
            if (entry && entry.nickname === nickname) {
                nameJudged = true;
                if (entry.alert) {
                    return {
                        action: 'alert',
                        verdict: {
                            alert: true,
                            target: 'name',
                            category: entry.category,
                            reason: entry.reason || '危険なユーザー名',
                            mode: 'cache_name',
                        },
                    };
                }
            }
        }
        const nameNeedsCheck = nickname !== '' && !nameJudged;

        const trivial = isTrivialSafeComment(comment);
        const normComment = normalizeText(comment);
        const cached = normComment !== '' ? this.commentCache.get(normComment) : undefined;

        if (cached) {
            if (cached.alert) {
                return { action: 'alert', verdict: { ...cached, mode: 'cache_comment' } };
            }
            if (!nameNeedsCheck) return { action: 'skip', reason: 'cache_safe' };
        }
        if (trivial && !nameNeedsCheck) return { action: 'skip', reason: 'trivial_safe' };

        const checkedComment = !trivial && !cached;
        return {
            action: 'ai',
            payload: {
                comment: checkedComment ? comment : '',
                nickname: nameNeedsCheck ? nickname : '',
                checkNickname: nameNeedsCheck,
            },
            meta: { userKey, nickname, normComment, checkedComment },
        };
    }

    recordAiResult(meta, verdict) {
        if (!isRecord(verdict) || (verdict.mode !== 'ai' && verdict.mode !== 'ai_refusal')) return;
        const facts = isRecord(meta) ? meta : {};
        const userKey = asText(facts.userKey);
        const nickname = asText(facts.nickname);
        const normComment = asText(facts.normComment);

        if (userKey !== '' && nickname !== '') {
            const alert = Boolean(verdict.alert) && (verdict.target === 'name' || verdict.target === 'both');
            this.userCache.set(userKey, {
                nickname,
                alert,
                category: alert ? verdict.category : 'none',
                reason: alert ? verdict.reason : '',
            });
        }

        if (facts.checkedComment === true && normComment !== '') {
            const alert = Boolean(verdict.alert) && (verdict.target === 'comment' || verdict.target === 'both');
            // Evict before writing, even when the key is already present: first in,
            // first out by first insertion, never refreshed by a lookup or rewrite.
            if (this.commentCache.size >= MAX_COMMENT_CACHE) {
                this.commentCache.delete(this.commentCache.keys().next().value);
            }
            this.commentCache.set(normComment, {
                alert,
                target: alert ? 'comment' : 'none',
                category: alert ? verdict.category : 'none',
                reason: alert ? verdict.reason : '',
            });
        }
    }
}
