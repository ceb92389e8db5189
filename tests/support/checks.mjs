// Comparisons that name the element and the property that differ, with both values,
// and report every difference of a test at once rather than only the first.

import assert from 'node:assert/strict';
import { formatWithOptions, isDeepStrictEqual } from 'node:util';

const show = (value) => formatWithOptions({ depth: 4, breakLength: Infinity }, '%O', value);

export function checks() {
    const differences = [];
    const differ = (subject, property, expected, actual) =>
        differences.push(`${subject}: ${property} is ${show(actual)}, expected ${expected}`);

    return {
        equal(subject, property, expected, actual) {
            if (!isDeepStrictEqual(actual, expected)) differ(subject, property, show(expected), actual);
        },
        near(subject, property, expected, actual, tolerance) {
            if (typeof actual !== 'number' || !(Math.abs(actual - expected) <= tolerance)) {
                differ(subject, property, `${show(expected)} (within ${tolerance})`, actual);
            }
        },
        atLeast(subject, property, minimum, actual) {
            if (!(actual >= minimum)) differ(subject, property, `at least ${show(minimum)}`, actual);
        },
        atMost(subject, property, maximum, actual) {
            if (!(actual <= maximum)) differ(subject, property, `at most ${show(maximum)}`, actual);
        },
        done() {
            if (differences.length) assert.fail(differences.join('\n'));
        },
    };
}
