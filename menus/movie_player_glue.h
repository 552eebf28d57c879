// The movie task's player: the sound library's movie calls behind the front end's movie seam.
#pragma once

// Installs the player into movie_player_calls(): one movie at a time, shown in the main window.
void install_movie_player();
// The movie window's notice (a movie ended or paused): the movie task finishes once its movie no
// longer plays; a late notice of a movie already closed changes nothing.
void movie_task_notice();
