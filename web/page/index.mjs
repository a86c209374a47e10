// The index's script: the line to paste names this site's own address.
const line = document.getElementById("embed-line");
line.textContent = line.textContent.replace('src="embed.html', `src="${new URL("embed.html", location.href).href}`);
