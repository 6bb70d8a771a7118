.pragma library
// SPDX-License-Identifier: MIT

// An SVG path of a rounded rectangle; a radius of at least half the shorter side gives a
// capsule or a circle.
function roundedRect(x, y, w, h, radius) {
    const r = Math.max(0, Math.min(radius < 0 ? h : radius, w / 2, h / 2))
    return `M ${x + r} ${y} L ${x + w - r} ${y} A ${r} ${r} 0 0 1 ${x + w} ${y + r} `
         + `L ${x + w} ${y + h - r} A ${r} ${r} 0 0 1 ${x + w - r} ${y + h} `
         + `L ${x + r} ${y + h} A ${r} ${r} 0 0 1 ${x} ${y + h - r} `
         + `L ${x} ${y + r} A ${r} ${r} 0 0 1 ${x + r} ${y} Z`
}
